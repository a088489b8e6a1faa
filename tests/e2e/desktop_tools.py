"""The desktop around the window, as tests see it: the menu bar as a person uses it with the mouse
(where its titles and items are drawn is read from the screen, then they are clicked there), and
what the window asks of a window manager."""

import ctypes
import subprocess

from harness import TIME_SCALE, _x11, _XEvent, wait_for

# A colour no part of Morva's own drawing uses, for the page under the menu bar: the page is
# found on the screen by it, and menu text (near black) stands out against it.
PAGE_COLOUR = (221, 0, 255)
PAGE_CSS = "#dd00ff"


class Screen:
    """One X display's screen, read whole: on Xvfb the app's own windows, on the Wayland test
    session the nested compositor's output."""

    def __init__(self, display_name):
        self.env = {"DISPLAY": display_name}

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, check=True,
                              timeout=30 * TIME_SCALE).stdout

    def shot(self):
        info = self.run("xwininfo", "-root").decode()
        size = {k.strip(): v.strip() for k, v in
                (line.split(":", 1) for line in info.splitlines() if ":" in line)}
        width, height = int(size["Width"]), int(size["Height"])
        raw = self.run("import", "-silent", "-window", "root", "-depth", "8", "rgb:-")
        return Shot(width, height, raw)

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def park_pointer(self):
        """Moves the pointer to the screen's right edge, off the menus and their titles: a
        compositor draws the pointer into what the screen shows."""
        shot_width = int(self.run("xdotool", "getdisplaygeometry").split()[0])
        self.run("xdotool", "mousemove", str(shot_width - 2), "300")


class Shot:
    def __init__(self, width, height, raw):
        self.width, self.height, self.raw = width, height, raw

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])

    def dark(self, x, y):
        return max(self.pixel(x, y)) < 100

    def ink(self, x, y):
        """Text of any colour on a light background: black, grey or the highlight's blue."""
        return min(self.pixel(x, y)) < 120

    def page(self):
        """The top left corner of the page's area, or None when no page shows."""
        step = 8
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                if self.pixel(x, y) == PAGE_COLOUR:
                    while y > 0 and self.pixel(x, y - 1) == PAGE_COLOUR:
                        y -= 1
                    while x > 0 and self.pixel(x - 1, y) == PAGE_COLOUR:
                        x -= 1
                    return x, y
        return None


def runs(indexes, gap):
    """Groups sorted numbers into runs whose neighbours are less than `gap` apart; the middle of
    each run."""
    out = []
    for i in indexes:
        if out and i - out[-1][1] < gap:
            out[-1][1] = i
        else:
            out.append([i, i])
    return [(a + b) // 2 for a, b in out]


# The menus by their place in the bar, with the items each shows (separators are not items).
APP_MENU = (0, ["About Morva", "Hide Morva", "Quit Morva"])
FILE_MENU = (1, ["Close Window"])
EDIT_MENU = (2, ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All"])
VIEW_MENU = (3, ["Toggle Full Screen"])
WINDOW_MENU = (4, ["Minimize", "Zoom", "Close Window"])


class Menus:
    """The menu bar above the page: its titles are read from the row of pixels just above the
    page, its items from the menu that opens under a title."""

    BAR = 24  # the bar's height in GTK's default theme on X11 (26 on Wayland)

    def __init__(self, screen):
        self.screen = screen

    def titles(self):
        self.screen.park_pointer()
        shot, (left, top) = wait_for(lambda: (shot := self.screen.shot()).page() and
                                     (shot, shot.page()), what="the page on the screen")
        columns = [x for x in range(left, min(left + 600, shot.width))
                   if any(shot.ink(x, y) for y in range(top - self.BAR + 4, top - 4))]
        # Letters of a title are a few pixels apart, titles a padding of some 20 pixels.
        return [(x, top - self.BAR // 2) for x in runs(columns, 10)], top

    def item_lines(self, x, top):
        """The text lines of an open menu under the title at `x`: their middles, top to bottom."""
        shot = self.screen.shot()
        # Inside the menu whatever its size: it opens from the title's left end, and its items'
        # text starts there too. Its edges and rounded corners lie outside these columns.
        columns = range(x - 5, min(x + 60, shot.width))

        def text(y):
            # Letters leave light pixels between them; a row dark all along is the menu's top or
            # bottom edge (drawn black where the window system shows no rounded corners).
            dark = sum(1 for c in columns if shot.dark(c, y))
            return 0 < dark < len(columns) // 2

        return runs([y for y in range(top, min(top + 300, shot.height)) if text(y)], 6)

    def open(self, menu):
        """Clicks the title of `menu` (APP_MENU, ...); the middles of its items' lines once it
        shows them all, and the title's place."""
        place, items = menu
        titles, top = self.titles()
        x, y = titles[place]
        self.screen.click(x, y)
        self.screen.park_pointer()
        lines = wait_for(lambda: (found := self.item_lines(x, top)) and len(found) == len(items)
                         and found, what=f"the {items[0]} menu to open")
        return lines, x

    def choose(self, menu, item):
        """Opens `menu` and clicks its item named `item`."""
        lines, x = self.open(menu)
        self.screen.click(x + 10, lines[menu[1].index(item)])


class WindowManagerRequests:
    """Listens where a window manager would: a client asks the window manager to make a window
    full screen, maximised or minimised by messages to the root window, which any client may
    watch. The test display has no window manager, so nothing acts on them; the requests are
    what Morva does."""

    def __init__(self, display_name, window):
        x = _x11()
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XGetAtomName.restype = ctypes.c_void_p
        x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.window = int(window)
        self.dpy = x.XOpenDisplay(display_name.encode())
        substructure_notify = 1 << 19
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), substructure_notify)
        x.XSync(self.dpy, 0)
        self.seen = []

    def _atom(self, atom):
        if atom == 0:
            return None
        name = self.x.XGetAtomName(self.dpy, atom)
        text = ctypes.string_at(name).decode()
        self.x.XFree(name)
        return text

    def requests(self):
        """Everything Morva's window has asked for so far, in order: ("state", action, names)
        for _NET_WM_STATE (action 1 adds, 0 removes, 2 toggles) and ("minimize",) for an
        iconify. Messages the X server had when this was called are all included."""
        x = self.x
        x.XSync(self.dpy, 0)
        while x.XPending(self.dpy):
            event = _XEvent()
            x.XNextEvent(self.dpy, ctypes.byref(event))
            message = event.xclient
            if message.type != 33 or message.window != self.window:  # ClientMessage
                continue
            kind = self._atom(message.message_type)
            if kind == "_NET_WM_STATE":
                atoms = (self._atom(message.data[1]), self._atom(message.data[2]))
                names = tuple(n for n in atoms if n)
                self.seen.append(("state", message.data[0], names))
            elif kind == "WM_CHANGE_STATE" and message.data[0] == 3:  # IconicState
                self.seen.append(("minimize",))
        return list(self.seen)

    def asks(self):
        """What the window has asked to become, in words: "full screen", "maximized" and
        "minimized". GTK also asks, now and then of its own accord, to take away states the
        window does not have; those are left out."""
        words = {"_NET_WM_STATE_FULLSCREEN": "full screen",
                 "_NET_WM_STATE_MAXIMIZED_VERT": "maximized"}
        out = []
        for request in self.requests():
            if request == ("minimize",):
                out.append("minimized")
            elif request[1] == 1:
                out += [words[n] for n in request[2] if n in words]
        return out

    def close(self):
        self.x.XCloseDisplay(self.dpy)
