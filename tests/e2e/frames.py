"""What a window shows from the moment it maps, read from the X server a few milliseconds apart:
one band of rows across the middle of the content and one column down it, fetched with XGetImage
(no screenshot tool per sample). Used by the end-to-end tests (which colours ever show) and by the
benchmark driver (when each stage first shows). Python standard library only.

Before it starts, the watcher paints the root window magenta, a colour no program here draws: on a
display without a compositor, a mapped window that its program has not drawn yet shows the root
through it, so magenta in a sample means "not drawn yet"."""

import ctypes
import threading
import time

from x11_lib import XWindowAttributes
from x11_lib import load as load_xlib

UNDRAWN = 0xFF00FF


# A window may vanish between two calls; its errors are not the watcher's to report.
_IGNORE_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


def rgb(value):
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def on_blend(colour, background, foreground, tolerance=14):
    """Whether `colour` (r, g, b) lies on the way from `background` to `foreground`, as an
    anti-aliased edge of foreground drawn on background does (within `tolerance` a channel)."""
    span = [f - b for b, f in zip(background, foreground)]
    length = sum(s * s for s in span)
    if length == 0:
        return max(abs(c - b) for c, b in zip(colour, background)) <= tolerance
    a = sum((c - b) * s for c, b, s in zip(colour, background, span)) / length
    a = min(1.0, max(0.0, a))
    return all(abs(c - (b + a * s)) <= tolerance for c, b, s in zip(colour, background, span))


class Sample:
    """One look at the window: when (seconds after the watch's start), its size, and the set of
    colours (0xRRGGBB) in the band across the content's middle and in the column down it."""

    __slots__ = ("t", "size", "band", "column")

    def __init__(self, t, size, band, column):
        self.t, self.size, self.band, self.column = t, size, band, column

    @property
    def colours(self):
        return self.band | self.column

    @property
    def drawn(self):
        return UNDRAWN not in self.colours


class FrameWatch:
    """Samples the largest mapped top-level window of a display from the moment it maps.

    `chrome_height(window_height)` gives how many rows at the window's top are not content (a menu
    bar); the samples skip them. Times are seconds after `started` (time.monotonic())."""

    def __init__(self, display_name, started=None, chrome_height=lambda h: 0, interval=0.004,
                 band_rows=48, min_size=(300, 200)):
        self.started = time.monotonic() if started is None else started
        self.chrome_height = chrome_height
        self.interval = interval
        self.band_rows = band_rows
        self.min_size = min_size
        self.mapped = None
        self.samples = []
        self.error = None
        self._lock = threading.Lock()
        self._stop = threading.Event()
        x = load_xlib()
        x.XSetErrorHandler(ctypes.cast(_IGNORE_ERRORS, ctypes.c_void_p))
        self._x = x
        self._dpy = x.XOpenDisplay(display_name.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        root = x.XDefaultRootWindow(self._dpy)
        x.XSetWindowBackground(self._dpy, root, UNDRAWN)
        x.XClearWindow(self._dpy, root)
        x.XSync(self._dpy, 0)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    # ---- reading the results

    def snapshot(self):
        with self._lock:
            return list(self.samples)

    def first(self, predicate):
        """The first sample that satisfies `predicate`, or None."""
        return next((s for s in self.snapshot() if predicate(s)), None)

    def wait(self, predicate, timeout, what="a sample"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.first(predicate)
            if found is not None:
                return found
            if self.error is not None:
                raise RuntimeError(f"the frame watch failed: {self.error}")
            time.sleep(0.02)
        raise TimeoutError(f"timed out waiting for {what}")

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)

    # ---- the sampling thread

    def _run(self):
        x, dpy = self._x, self._dpy
        root = x.XDefaultRootWindow(dpy)
        try:
            while not self._stop.is_set():
                window = self._window(root)
                if window is not None:
                    now = time.monotonic() - self.started
                    if self.mapped is None:
                        self.mapped = now
                    sample = self._sample(window, now)
                    if sample is not None:
                        with self._lock:
                            self.samples.append(sample)
                time.sleep(self.interval)
        except Exception as e:  # noqa: BLE001 - reported to whoever waits on the watch
            self.error = repr(e)
        finally:
            x.XCloseDisplay(dpy)

    def _window(self, root):
        """The largest viewable top-level window: (id, width, height), or None."""
        x, dpy = self._x, self._dpy
        root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(dpy, root, ctypes.byref(root_ret), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(count)):
            return None
        ids = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        best = None
        for win in ids:
            attrs = XWindowAttributes()
            if not x.XGetWindowAttributes(dpy, win, ctypes.byref(attrs)):
                continue
            if attrs.map_state != 2 or attrs.width < self.min_size[0] \
                    or attrs.height < self.min_size[1]:
                continue
            if best is None or attrs.width * attrs.height > best[1] * best[2]:
                best = (win, attrs.width, attrs.height)
        return best

    def _colours(self, win, left, top, width, height):
        image = self._x.XGetImage(self._dpy, win, left, top, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        img = image.contents
        try:
            if img.bits_per_pixel != 32:
                return None
            raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            pixels = memoryview(raw).cast("I")
            per_line = img.bytes_per_line // 4
            seen = set()
            for row in range(img.height):
                seen.update(pixels[row * per_line:row * per_line + img.width])
            return {p & 0xFFFFFF for p in seen}
        finally:
            self._x.XFree(img.data)
            self._x.XFree(image)

    def _sample(self, window, now):
        win, width, height = window
        top = min(max(0, self.chrome_height(height)), height - 1)
        content = height - top
        rows = min(self.band_rows, content)
        band = self._colours(win, 0, top + (content - rows) // 2, width, rows)
        column = self._colours(win, width // 3, top, 2, content)
        if band is None or column is None:
            return None
        return Sample(now, (width, height), band, column)
