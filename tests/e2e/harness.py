"""End-to-end harness: a virtual display, a stand-in chat server on 127.0.0.1 and the real
Morva binary in a real window. Python standard library only."""

import ctypes
import ctypes.util
import http.server
import json
import os
import re
import shutil
import signal
import socket
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
# Fixed at build time: the e2e variants of the app are built with this chat address.
CHAT_PORT = int(os.environ.get("MORVA_E2E_PORT", "47813"))
CHAT_URL = f"http://127.0.0.1:{CHAT_PORT}/chat.html"
# Waits stretch by this factor: a sanitized build starts and answers several times slower, and
# its run checks memory and behaviour, not speed (the plain build's run keeps the real limits).
TIME_SCALE = float(os.environ.get("MORVA_E2E_TIME_SCALE", "1"))
# The app under test is built with AddressSanitizer, which holds freed memory back for a while.
SANITIZED = os.environ.get("MORVA_E2E_SANITIZED") == "1"
# The application's D-Bus object, named after its identifier.
APP_OBJECT_PATH = "/app/morva/desktop"


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout * TIME_SCALE
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


class Display:
    """An Xvfb server of its own, so tests never touch a real desktop."""

    def __init__(self, width=1600, height=1000):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    gdk_backend = "x11"

    def env(self):
        return {"DISPLAY": self.name}

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class BusDisplay(Display):
    """An Xvfb server with a session bus of its own, as a desktop session has: apps started on it
    are unique per session, and no two test runs share a bus."""

    def __init__(self, width=1600, height=1000):
        super().__init__(width, height)
        self.runtime = Path(tempfile.mkdtemp(prefix="morva-bus-"))
        self.bus_address = f"unix:path={self.runtime / 'bus'}"
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--address={self.bus_address}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def accepting():
            with socket.socket(socket.AF_UNIX) as s:
                try:
                    s.connect(str(self.runtime / "bus"))
                except OSError:
                    return False
            return True

        wait_for(accepting, timeout=20, what="the session bus")

    def env(self):
        return dict(super().env(), DBUS_SESSION_BUS_ADDRESS=self.bus_address)

    def close(self):
        self.bus.terminate()
        self.bus.wait(timeout=10)
        shutil.rmtree(self.runtime, ignore_errors=True)
        super().close()


class WaylandDisplay:
    """A Wayland desktop session of its own: a compositor and a session bus. GTK draws the
    window's title bar itself there, as on a real desktop, which Xvfb without a window manager
    never shows. The compositor runs nested in a private Xvfb rather than on its headless
    backend, which has no seat at all: WebKit asks the default seat for its keyboard and GDK
    complains on every run, which no real desktop does. Input reaches it through that Xvfb."""

    gdk_backend = "wayland"
    socket_name = "wayland-morva"

    # The private Xvfb is this much taller than the compositor's window, so the pointer can
    # leave that window and come back.
    pointer_strip = 40

    def __init__(self, width=1600, height=1000):
        self.x_server = Display(width, height + self.pointer_strip)
        self.runtime = Path(tempfile.mkdtemp(prefix="morva-wayland-"))
        self.runtime.chmod(0o700)
        self.bus_address = f"unix:path={self.runtime / 'bus'}"
        self.procs = []
        try:
            # Services the bus starts on demand (the desktop portal, the accessibility bus) see
            # the session as the app does.
            self.procs.append(self._start(
                ["dbus-daemon", "--session", "--nofork", f"--address={self.bus_address}"],
                **self.env()))
            self.procs.append(self._start(
                ["weston", "--backend=x11-backend.so", "--use-pixman", "--idle-time=0",
                 f"--socket={self.socket_name}", f"--width={width}", f"--height={height}"],
                DISPLAY=self.x_server.name))
            wait_for(lambda: self._accepting(self.runtime / self.socket_name)
                     and self._accepting(self.runtime / "bus"),
                     timeout=20, what="the compositor and the session bus")
            self._show_pointer(width, height)
        except Exception:
            self.close()
            raise
        self.name = self.socket_name

    def _start(self, argv, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(extra, XDG_RUNTIME_DIR=str(self.runtime))
        with open(self.runtime / f"{Path(argv[0]).name}.log", "wb") as log:
            return subprocess.Popen(argv, env=env, stdout=log, stderr=log,
                                    start_new_session=True)

    def _show_pointer(self, width, height):
        """The nested compositor learns where the pointer is only when the pointer enters its
        window. If its window maps under a resting pointer, that can be missed, and the
        compositor then keeps its pointer in the top left corner whatever moves later: a test's
        clicks would land on the panel's launcher instead of the app. So the pointer leaves the
        window once it is shown and comes back to its middle."""
        env = {"DISPLAY": self.x_server.name}

        def mapped():
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "weston"],
                                  env=env, capture_output=True, timeout=30).returncode == 0

        wait_for(mapped, timeout=20, what="the compositor's window")
        below = height + self.pointer_strip // 2
        subprocess.run(["xdotool", "mousemove", str(width // 2), str(below), "sleep", "0.1",
                        "mousemove", str(width // 2), str(height // 2)],
                       env=env, check=True, timeout=30)

    def _accepting(self, path):
        for proc in self.procs:
            if proc.poll() is not None:
                logs = [p.read_text(errors="replace") for p in self.runtime.glob("*.log")]
                raise RuntimeError(f"{proc.args[0]} exited: {logs}")
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(str(path))
            except OSError:
                return False
        return True

    def env(self):
        # The app shares the session's runtime folder, as on a desktop: WebKit's sandbox finds
        # the compositor's socket only there.
        return {"WAYLAND_DISPLAY": self.socket_name, "XDG_RUNTIME_DIR": str(self.runtime),
                "DBUS_SESSION_BUS_ADDRESS": self.bus_address, "XDG_CURRENT_DESKTOP": "GNOME"}

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
        self.x_server.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class ChatServer:
    """The stand-in for the hosted chat: serves pages and collects what they report."""

    def __init__(self, port=CHAT_PORT, pages=None):
        self.pages = dict(pages or {})
        self.reports = []
        self.requests = []
        self.request_headers = {}  # path -> the headers of its latest GET, names in lower case
        self.lock = threading.Condition()
        self.hold = threading.Event()
        self.hold.set()  # set: pages are served at once
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _cors(self):
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")

            def do_OPTIONS(self):
                self.send_response(204)
                self._cors()
                self.end_headers()

            def do_GET(self):
                path = self.path.split("?")[0]
                with server.lock:
                    server.requests.append(path)
                    server.request_headers[path] = {k.lower(): v for k, v in self.headers.items()}
                    server.lock.notify_all()
                server.hold.wait()
                body = server.pages.get(path)
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                if isinstance(body, str):
                    body = body.encode()
                self.send_response(200)
                ctype = "text/javascript" if path.endswith(".js") else "text/html; charset=utf-8"
                self.send_header("Content-Type", ctype)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self._cors()
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = self.rfile.read(length)
                try:
                    report = json.loads(data)
                except ValueError:
                    report = {"raw": data.decode(errors="replace")}
                with server.lock:
                    server.reports.append(report)
                    server.lock.notify_all()
                self.send_response(204)
                self._cors()
                self.end_headers()

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.httpd = Server(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def wait_report(self, predicate=lambda r: True, timeout=30.0):
        deadline = time.monotonic() + timeout * TIME_SCALE
        with self.lock:
            while True:
                for r in self.reports:
                    if predicate(r):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no matching report; got {self.reports!r}")
                self.lock.wait(left)

    def wait_request(self, path, timeout=30.0):
        deadline = time.monotonic() + timeout * TIME_SCALE
        with self.lock:
            while path not in self.requests:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"{path} was never requested; got {self.requests!r}")
                self.lock.wait(left)

    def close(self):
        self.hold.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def _x11():
    lib = ctypes.util.find_library("X11")
    x = ctypes.CDLL(lib)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class App:
    """One run of a Morva binary with its own HOME and XDG folders."""

    def __init__(self, binary, display, home=None, extra_env=None):
        self.binary = str(binary)
        self.display = display
        self.own_home = home is None
        self.home = Path(home or tempfile.mkdtemp(prefix="morva-e2e-"))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "GNOME", "KDE"))
               and k != "DISPLAY"}
        env.update({
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "XDG_RUNTIME_DIR": str(self.home / "run"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": display.gdk_backend,
        })
        # The display's own session settings (a shared runtime folder, a bus) win.
        env.update(display.env())
        # A test's own additions; None removes a variable.
        for k, v in (extra_env or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        (self.home / "run").mkdir(mode=0o700, parents=True, exist_ok=True)
        self.env = env
        self.stderr_path = self.home / "stderr.txt"
        self._stderr = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL,
                                     stderr=self._stderr, start_new_session=True)
        self.window = None

    def x(self, *args, check=True):
        out = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)
        if check and out.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {out.stderr}")
        return out.stdout

    def wait_window(self, title="Morva", timeout=20.0):
        """The id of the mapped top-level window with this title."""

        def find():
            if self.proc.poll() is not None:
                raise RuntimeError(f"app exited with {self.proc.returncode}: {self.stderr()}")
            ids = self.x("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid),
                         "--name", f"^{title}$", check=False).split()
            return ids[0] if ids else None

        self.window = wait_for(find, timeout, what=f"window {title!r}")
        return self.window

    def top_level_windows(self):
        """Visible windows of this process that a person could see (GTK's 1x1 helpers aside)."""
        ids = self.x("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid),
                     "--name", ".+", check=False).split()
        seen = []
        for wid in ids:
            info = self.x("xwininfo", "-id", wid, check=False)
            if ("Map State: IsViewable" in info and "Width: 1\n" not in info
                    and "(the root window)" not in info):
                seen.append(wid)
        return seen

    def title(self):
        return self.x("xdotool", "getwindowname", self.window).strip()

    def _wininfo(self):
        fields = {}
        for line in self.x("xwininfo", "-id", self.window).splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                fields[k.strip()] = v.strip()
        return fields

    def geometry(self):
        fields = self._wininfo()
        return int(fields["Width"]), int(fields["Height"])

    def position(self):
        fields = self._wininfo()
        return int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])

    def key(self, *keys):
        self.x("xdotool", "windowfocus", "--sync", self.window)
        self.x("xdotool", "key", "--clearmodifiers", *keys)

    def click(self, x, y, button=1, modifiers=()):
        """A real click, with the modifier keys (xdotool names: ctrl, shift, alt, super) held."""
        args = ["xdotool", "mousemove", "--window", self.window, str(x), str(y)]
        for key in modifiers:
            args += ["keydown", key]
        args += ["click", str(button)]
        for key in reversed(modifiers):
            args += ["keyup", key]
        self.x(*args)

    def close_window(self):
        """What the window's close button does: WM_DELETE_WINDOW."""
        x = _x11()
        dpy = x.XOpenDisplay(self.display.name.encode())
        protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        delete = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = int(self.window)
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.data[0] = delete
        ev.xclient.data[1] = 0  # CurrentTime
        x.XSendEvent(dpy, int(self.window), 0, 0, ctypes.byref(ev))
        x.XFlush(dpy)
        x.XCloseDisplay(dpy)

    def activate_action(self, action):
        """What a desktop's own menu for the app does (a dock's Quit, say): activates one of the
        application's actions over the session bus. Needs a display with a bus of its own."""

        def gdbus(*args, check=True):
            return self.x("gdbus", "call", "--session", *args, check=check)

        def own_name():
            names = re.findall(r"'(:[0-9.]+)'", gdbus(
                "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                "--method", "org.freedesktop.DBus.ListNames"))
            for name in names:
                pid = gdbus("--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.GetConnectionUnixProcessID", name, check=False)
                if re.search(rf"\b{self.proc.pid}\b", pid):
                    return name
            return None

        name = wait_for(own_name, what="the app on the session bus")
        gdbus("--dest", name, "--object-path", APP_OBJECT_PATH,
              "--method", "org.gtk.Actions.Activate", action, "[]", "{}")

    def screenshot(self, path):
        self.x("import", "-silent", "-window", self.window, str(path))
        return path

    def pixels(self):
        """The window's pixels as (width, height, bytes in RGB order)."""
        w, h = self.geometry()
        raw = subprocess.run(["import", "-silent", "-window", self.window, "-depth", "8", "rgb:-"],
                             env=self.env, capture_output=True, timeout=30, check=True).stdout
        return w, h, raw

    def wait_exit(self, timeout=20.0):
        return self.proc.wait(timeout=timeout * TIME_SCALE)

    def stderr(self):
        self._stderr.flush()
        return self.stderr_path.read_text(errors="replace")

    def close(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self._stderr.close()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


def pixel(width, raw, x, y):
    i = (y * width + x) * 3
    return tuple(raw[i:i + 3])


def binary(name):
    """A built variant of the app; the build tree is given by ctest."""
    bindir = os.environ.get("MORVA_E2E_BIN_DIR")
    if not bindir:
        raise unittest.SkipTest("MORVA_E2E_BIN_DIR is not set (run through ctest)")
    path = Path(bindir) / name
    if not path.exists():
        raise FileNotFoundError(f"{path} was not built")
    return path


class E2ETestCase(unittest.TestCase):
    """A display and a stand-in chat server per test class; a fresh app per test."""

    binary_name = "morva_e2e"
    display_class = Display
    pages = {}

    @classmethod
    def setUpClass(cls):
        cls.display = cls.display_class()
        cls.server = None

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.server = ChatServer(pages=self.pages)
        self.addCleanup(self.server.close)

    def start_app(self, **kw):
        app = App(binary(self.binary_name), self.display, **kw)
        self.addCleanup(app.close)
        return app
