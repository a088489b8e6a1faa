"""What the web view tests need beside the harness: the app's processes and their memory, the
windows it opens over the main one, and a silent microphone for it to find."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from harness import wait_for

WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of a name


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


def wait_other_window(app, title, timeout=20.0):
    def find():
        for wid in other_windows(app):
            if app.x("xdotool", "getwindowname", wid, check=False).strip() == title:
                return wid
        return None

    return wait_for(find, timeout, what=f"a window titled {title!r}")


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
            wait_for(lambda: (runtime / "pulse" / "native").exists() or self.proc.poll() is not None,
                     timeout=20, what="the sound server")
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
