"""What the web view tests need beside the harness: the app's processes and their memory, the
windows it opens over the main one, a silent microphone for it to find, and a drag of files."""

import ctypes
import http.server
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from harness import wait_for
from x11_lib import load as load_xlib

# What a test page starts with, to tell the stand-in server what it saw.
REPORT = "const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});"

WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of a name


def reports(server, kind):
    with server.lock:
        return [r for r in server.reports if r.get("kind") == kind]


def first(server, kind):
    found = reports(server, kind)
    return found[0] if found else None


def click_until(app, done, what, x=300, y=300, tries=5, each=5.0):
    """Clicks until `done` gives something, and returns that. A click that comes while the page
    is still being swapped in for the loading screen is lost, and on a busy machine that moment
    can outlast the page's first report."""
    for _ in range(tries):
        app.click(x, y)
        try:
            return wait_for(done, timeout=each, what=what)
        except TimeoutError:
            pass
    raise TimeoutError(f"no click brought {what}")


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the name, or None once the process is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return text[text.rindex(")") + 2:].split()


def descendants(pid):
    """Every process below `pid`, at any depth (the web processes sit inside sandbox helpers)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(entry)
            if fields is not None:
                parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def _status_kib(pid, field):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_processes(app):
    return sorted(p for p in descendants(app.proc.pid) if _name(p) == WEB_PROCESS)


def stable_web_processes(app, settle=1.0, timeout=30.0):
    """The app's web processes once the set has not changed for `settle` seconds: WebKit starts a
    spare one after a load, and killing a process in the middle of that tests nothing."""
    last, since = None, time.monotonic()
    deadline = since + timeout
    while time.monotonic() < deadline:
        now = web_processes(app)
        if now != last:
            last, since = now, time.monotonic()
        elif now and time.monotonic() - since >= settle:
            return now
        time.sleep(0.1)
    raise TimeoutError(f"the web processes never settled; last {last}")


def page_process(app):
    """The web process that shows the page. Beside it WebKit keeps a spare process that has
    loaded nothing; the one showing the page holds by far the most memory of its own."""
    return max(stable_web_processes(app), key=lambda p: _status_kib(p, "RssAnon"))


def kill_page_process(app):
    os.kill(page_process(app), signal.SIGKILL)


def total_pss_kib(app):
    """Proportional set size of the app and everything it started, in KiB."""
    total = 0
    for pid in [app.proc.pid, *descendants(app.proc.pid)]:
        try:
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue
        for line in rollup.splitlines():
            if line.startswith("Pss:"):
                total += int(line.split()[1])
    return total


def settled_pss_kib(app, tolerance=0.02, timeout=30.0):
    """Total PSS once it holds still: a freshly loaded page's process goes on growing for some
    seconds (by a tenth of the total here), which would swamp any comparison."""
    last = total_pss_kib(app)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = total_pss_kib(app)
        if abs(now - last) <= tolerance * last:
            return now
        last = now
    return last


def _window_info(app, wid):
    return app.x("xwininfo", "-id", wid, check=False)


def other_windows(app):
    """Visible windows of the app other than its main window, leaving out tooltips and menus
    (override-redirect popups, which a person sees but which are no window of their own)."""
    ids = app.x("xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid),
                "--name", ".*", check=False).split()
    found = []
    for wid in ids:
        if wid == app.window:
            continue
        info = _window_info(app, wid)
        if ("Map State: IsViewable" in info and "Override Redirect State: no" in info
                and "Width: 1\n" not in info and "(the root window)" not in info):
            found.append(wid)
    return found


def find_other_window(app, title):
    for wid in other_windows(app):
        if app.x("xdotool", "getwindowname", wid, check=False).strip() == title:
            return wid
    return None


def wait_other_window(app, title, timeout=20.0):
    return wait_for(lambda: find_other_window(app, title), timeout,
                    what=f"a window titled {title!r}")


def is_modal_over(app, wid, parent):
    """Whether `wid` is a modal window tied to `parent`, as a window manager would see it."""
    props = app.x("xprop", "-id", wid, "WM_TRANSIENT_FOR", "_NET_WM_STATE", check=False)
    transient = f"window id # {hex(int(parent))}" in props
    return transient and "_NET_WM_STATE_MODAL" in props


def click_in(app, wid, x, y):
    app.x("xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1")


def keys_to(app, wid, *keys):
    app.x("xdotool", "windowfocus", "--sync", wid)
    app.x("xdotool", "key", "--clearmodifiers", *keys)


class SilentMicrophone:
    """A sound server of its own with one silent input, in a home made for one app run: a
    virtual display has no sound device, and without one WebKit refuses a capture before it ever
    asks for permission."""

    def __init__(self):
        self.home = Path(tempfile.mkdtemp(prefix="morva-e2e-mic-"))
        runtime = self.home / "run"
        runtime.mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "PULSE_"))}
        env.update(HOME=str(self.home), XDG_RUNTIME_DIR=str(runtime))
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--load=module-native-protocol-unix",
             "--load=module-null-source source_name=morva_e2e_mic"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            socket = runtime / "pulse" / "native"
            wait_for(lambda: socket.exists() or self.proc.poll() is not None, timeout=20,
                     what="the sound server")
            if self.proc.poll() is not None:
                raise RuntimeError(f"pulseaudio exited with {self.proc.returncode}")
        except Exception:
            self.close()
            raise

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage),
                ("xselectionrequest", _SelectionRequest), ("xselection", _Selection),
                ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE, _SELECTION_REQUEST, _SELECTION_NOTIFY = 33, 30, 31


class Drag:
    """A drag from a source of our own, spoken in the X drag-and-drop protocol (XDND) that a file
    manager or a browser speaks, since xdotool has no way to drag data. It offers one type and
    records what the drop site answers: XdndStatus for each position, XdndFinished for the
    drop."""

    VERSION = 5

    def __init__(self, display_name, mime_type, data):
        self.x = load_xlib()
        self.dpy = self.x.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        self.data = data
        root = self.x.XDefaultRootWindow(self.dpy)
        self.source = self.x.XCreateSimpleWindow(self.dpy, root, 0, 0, 1, 1, 0, 0, 0)
        self.atom = lambda name: self.x.XInternAtom(self.dpy, name.encode(), 0)
        self.type = self.atom(mime_type)
        self.copy = self.atom("XdndActionCopy")
        self.x.XSetSelectionOwner(self.dpy, self.atom("XdndSelection"), self.source, 0)
        self.statuses = []   # (accepted, action atom) per XdndStatus
        self.finished = None  # (succeeded, action atom)
        self.target = None
        # While set, requests for the data are kept unanswered: the drop site's read stays out.
        self.holding = False
        self.held = []

    @classmethod
    def of_files(cls, display_name, paths):
        uris = "".join(Path(p).resolve().as_uri() + "\r\n" for p in paths)
        return cls(display_name, "text/uri-list", uris.encode())

    def _send(self, name, *data):
        ev = _Event()
        ev.xclient.type = _CLIENT_MESSAGE
        ev.xclient.window = self.target
        ev.xclient.message_type = self.atom(name)
        ev.xclient.format = 32
        for i, value in enumerate(data):
            ev.xclient.data[i] = value
        self.x.XSendEvent(self.dpy, self.target, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.dpy)

    def _pump(self, until, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not until():
            if time.monotonic() > deadline:
                raise TimeoutError("the drop site did not answer")
            if not self.x.XPending(self.dpy):
                time.sleep(0.01)
                continue
            ev = _Event()
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))
            if ev.type == _CLIENT_MESSAGE:
                kind, data = ev.xclient.message_type, ev.xclient.data
                if kind == self.atom("XdndStatus"):
                    self.statuses.append((bool(data[1] & 1), data[4]))
                elif kind == self.atom("XdndFinished"):
                    self.finished = (bool(data[1] & 1), data[2])
            elif ev.type == _SELECTION_REQUEST:
                if self.holding:
                    request = _Event()
                    ctypes.memmove(ctypes.byref(request), ctypes.byref(ev), ctypes.sizeof(_Event))
                    self.held.append(request)
                else:
                    self._answer(ev.xselectionrequest)

    def _answer(self, request):
        """Hands the data to whoever converts the drag's selection."""
        prop = request.property
        if request.target == self.type:
            self.x.XChangeProperty(self.dpy, request.requestor, prop, self.type, 8, 0,
                                   self.data, len(self.data))
        else:
            prop = 0  # refused: only the one type is offered
        out = _Event()
        out.xselection.type = _SELECTION_NOTIFY
        out.xselection.requestor = request.requestor
        out.xselection.selection = request.selection
        out.xselection.target = request.target
        out.xselection.property = prop
        out.xselection.time = request.time
        self.x.XSendEvent(self.dpy, request.requestor, 0, 0, ctypes.byref(out))
        self.x.XFlush(self.dpy)

    def enter(self, window):
        self.target = int(window)
        self._send("XdndEnter", self.source, self.VERSION << 24, self.type, 0, 0)

    def move(self, root_x, root_y):
        """One position; waits for the site's status."""
        seen = len(self.statuses)
        self._send("XdndPosition", self.source, 0, (root_x << 16) | root_y, 0, self.copy)
        self._pump(lambda: len(self.statuses) > seen)
        return self.statuses[-1]

    def drop(self):
        """Drops and waits for the site to say it is done."""
        self._send("XdndDrop", self.source, 0, 0)
        self._pump(lambda: self.finished is not None)
        return self.finished

    def answer_queued(self):
        """Handles what the drop site has sent so far, answering any request for the data that
        has come, and returns without waiting for more (None)."""
        self.x.XSync(self.dpy, 0)
        self._pump(lambda: not self.x.XPending(self.dpy))

    def answer_queued(self):
        """Handles what the drop site has sent so far, answering any request for the data that
        has come, and returns without waiting for more (None)."""
        self.x.XSync(self.dpy, 0)
        self._pump(lambda: not self.x.XPending(self.dpy))

    def hold(self):
        """From now on the site's requests for the data are kept unanswered."""
        self.holding = True

    def wait_held(self, count=1, timeout=10.0):
        """Waits until the site has asked for the data `count` times in all while held."""
        self._pump(lambda: len(self.held) >= count, timeout)

    def release(self):
        """Answers the requests kept so far, and those to come."""
        self.holding = False
        for request in self.held:
            self._answer(request.xselectionrequest)
        self.held = []

    def drop_without_waiting(self):
        self._send("XdndDrop", self.source, 0, 0)

    def wait_finished(self, timeout=10.0):
        """Waits for the site to say the drop is done, answering its requests meanwhile."""
        self._pump(lambda: self.finished is not None, timeout)
        return self.finished

    def close(self):
        self.x.XDestroyWindow(self.dpy, self.source)
        self.x.XCloseDisplay(self.dpy)


class FileServer:
    """Serves one body with a content type of our choosing on a port of its own, for what the
    stand-in chat server cannot send: a response the engine cannot show."""

    def __init__(self, content_type, body):
        requested = self.requested = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                requested.set()
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except OSError:
                    pass  # the engine may hang up once it has the headers

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
