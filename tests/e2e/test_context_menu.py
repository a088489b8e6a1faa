"""The page's context menu as a person opens it: on a link it offers only what works in Morva
(copying the address), not opening the link in a new window or downloading what it points at."""

import subprocess
import unittest

from harness import E2ETestCase, pixel, wait_for

PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;background:#fff;font:32px sans-serif">
<a id="link" href="http://127.0.0.1:1/elsewhere.html"
   style="position:absolute;left:40px;top:40px">a link to elsewhere</a>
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

    def ready_app(self):
        app = self.start_app()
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
        before = self.popups(app)
        app.click(x, app.geometry()[1] - VIEW_HEIGHT + y, button=3)
        wid = wait_for(lambda: next(iter(self.popups(app) - before), None), what="the menu")
        # The menu is mapped before it is drawn; wait until what it shows holds still.
        shots = []

        def steady():
            shots.append(self.window_pixels(app, wid))
            return len(shots) > 2 and shots[-1] == shots[-2] and text_lines(*shots[-1]) > 0

        wait_for(steady, interval=0.2, what="the menu to be drawn")
        app.key("Escape")
        wait_for(lambda: wid not in self.popups(app), what="the menu to close")
        return text_lines(*shots[-1])

    def window_pixels(self, app, wid):
        info = app.x("xwininfo", "-id", wid)
        width = int(info.split("Width:")[1].split()[0])
        height = int(info.split("Height:")[1].split()[0])
        raw = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "rgb:-"],
                             env=app.env, capture_output=True, timeout=30, check=True).stdout
        return width, height, raw

    def test_a_link_offers_only_copying_its_address(self):
        app = self.ready_app()
        # A word of plain text, selected: its menu has more than one item (Copy among them),
        # which shows that lines are told apart.
        app.x("xdotool", "mousemove", "--window", app.window, "60",
              str(app.geometry()[1] - VIEW_HEIGHT + 215), "click", "--repeat", "2", "1")
        self.server.wait_report(lambda r: r.get("kind") == "selected")
        self.assertGreater(self.open_menu(app, 60, 215), 1)
        # WebKit's menu for a link holds four items: opening it here, opening it in a new window,
        # downloading it, copying its address. Only the last is left.
        self.assertEqual(self.open_menu(app, 60, 55), 1)
        self.assertIsNone(app.proc.poll())


def text_lines(width, height, raw):
    """Bands of rows with dark (text) pixels on the menu's light face. The window's edge, outside
    the rounded frame, reads as dark rows and columns; rows mostly dark are that edge."""
    lines, inside = 0, False
    for y in range(height):
        row = [pixel(width, raw, x, y)[0] for x in range(10, width - 10)]
        light = sum(1 for v in row if v > 200)
        dark = light > len(row) // 2 and any(v < 110 for v in row)
        if dark and not inside:
            lines += 1
        inside = dark
    return lines


if __name__ == "__main__":
    unittest.main()
