"""The page's context menu as a person opens it: on a link it offers only what works in Morva
(opening it in the browser, copying the address), not opening the link in a new window or
downloading what it points at."""

import subprocess
import time
import unittest

from harness import E2ETestCase, pixel, wait_for
from test_links import Recorder

PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;background:#fff;font:32px sans-serif">
<a id="link" href="http://127.0.0.1:1/elsewhere.html?q=a%20b"
   style="position:absolute;left:40px;top:40px">a link to elsewhere</a>
<a id="script" href="javascript:void 0"
   style="position:absolute;left:40px;top:120px">a script link</a>
<p id="words" style="position:absolute;left:40px;top:200px;margin:0">plain words here</p>
<script>
const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});
document.addEventListener('selectionchange', () => {
  if (String(getSelection())) report({kind: 'selected'});
});
report({kind: 'ready'});
</script>"""

VIEW_HEIGHT = 820


class ContextMenu(E2ETestCase):
    pages = {"/chat.html": PAGE}

    def ready_app(self, **kw):
        app = self.start_app(**kw)
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "ready")
        return app

    def popups(self, app):
        """The process's drawn windows other than the main one: a menu is one of them."""
        ids = app.x("xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid),
                    "--name", ".*", check=False).split()
        seen = set()
        for wid in ids:
            if wid == app.window:
                continue
            info = app.x("xwininfo", "-id", wid, check=False)
            if ("Class: InputOutput" in info and "Map State: IsViewable" in info
                    and "(the root window)" not in info and "Width: 1\n" not in info):
                seen.add(wid)
        return seen

    def open_menu(self, app, x, y):
        """Right-clicks the view at (x, y), then returns the number of lines of text in the menu
        that opens, and closes it."""
        wid, shot = self.show_menu(app, x, y)
        app.key("Escape")
        wait_for(lambda: wid not in self.popups(app), what="the menu to close")
        return len(text_bands(*shot))

    def show_menu(self, app, x, y):
        """Right-clicks the view at (x, y) and returns the menu's window and its pixels once it
        has been drawn."""
        before = self.popups(app)
        # On a busy machine a right click that comes just after a menu has gone may open
        # nothing; a person would click again.
        for attempt in range(3):
            app.click(x, app.geometry()[1] - VIEW_HEIGHT + y, button=3)
            try:
                wid = wait_for(lambda: next(iter(self.popups(app) - before), None),
                               timeout=8, what="the menu")
                break
            except TimeoutError:
                if attempt == 2:
                    raise
        # The menu is mapped before it is drawn; wait until what it shows holds still.
        shots = []

        def steady():
            shots.append(self.window_pixels(app, wid))
            return (len(shots) > 3 and shots[-1] == shots[-2] == shots[-3]
                    and text_bands(*shots[-1]))

        wait_for(steady, interval=0.2, what="the menu to be drawn")
        return wid, shots[-1]

    def window_pixels(self, app, wid):
        info = app.x("xwininfo", "-id", wid)
        width = int(info.split("Width:")[1].split()[0])
        height = int(info.split("Height:")[1].split()[0])
        raw = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "rgb:-"],
                             env=app.env, capture_output=True, timeout=30, check=True).stdout
        return width, height, raw

    def test_a_link_offers_opening_it_in_the_browser_and_copying_its_address(self):
        app = self.ready_app()
        # A word of plain text, selected: its menu has more than one item (Copy among them),
        # which shows that lines are told apart.
        app.x("xdotool", "mousemove", "--window", app.window, "60",
              str(app.geometry()[1] - VIEW_HEIGHT + 215), "click", "--repeat", "2", "1")
        self.server.wait_report(lambda r: r.get("kind") == "selected")
        self.assertGreater(self.open_menu(app, 60, 215), 1)
        # WebKit's menu for a link holds four items: opening it here, opening it in a new window,
        # downloading it, copying its address. Only the last is left, under Morva's own item to
        # open the link in the browser.
        self.assertEqual(self.open_menu(app, 60, 55), 2)
        # A link that no click would hand to the desktop is not offered to the browser either.
        self.assertEqual(self.open_menu(app, 60, 135), 1)
        self.assertIsNone(app.proc.poll())

    def test_open_link_in_browser_hands_the_link_to_the_desktop(self):
        recorder = Recorder()
        self.addCleanup(recorder.close)
        app = self.ready_app(extra_env=recorder.env())
        wid, shot = self.show_menu(app, 60, 55)
        first = text_bands(*shot)[0]
        app.x("xdotool", "mousemove", "--window", wid, str(shot[0] // 2),
              str((first[0] + first[1]) // 2), "click", "1")
        wait_for(lambda: recorder.calls(), timeout=30, what="the link to be opened")
        # Once, as one argument, exactly as the page wrote it; the window stays on its page.
        time.sleep(1.0)
        self.assertEqual(recorder.calls(), [["1", "http://127.0.0.1:1/elsewhere.html?q=a%20b"]])
        wait_for(lambda: wid not in self.popups(app), what="the menu to close")
        self.assertEqual([r for r in self.server.reports if r.get("kind") == "ready"],
                         [{"kind": "ready"}])
        self.assertIsNone(app.proc.poll())


def text_bands(width, height, raw):
    """Bands of rows with dark (text) pixels on the menu's light face, as (first, last) rows. The
    window's edge, outside the rounded frame, reads as dark rows and columns; rows mostly dark
    are that edge."""
    bands, start = [], None
    for y in range(height):
        row = [pixel(width, raw, x, y)[0] for x in range(10, width - 10)]
        light = sum(1 for v in row if v > 200)
        dark = light > len(row) // 2 and any(v < 110 for v in row)
        if dark and start is None:
            start = y
        elif not dark and start is not None:
            bands.append((start, y - 1))
            start = None
    if start is not None:
        bands.append((start, height - 1))
    return bands


if __name__ == "__main__":
    unittest.main()
