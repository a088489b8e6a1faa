"""The page's context menu as a person opens it: on a link it offers only what works in Morva
(opening it in the browser, copying the address), not opening the link in a new window or
downloading what it points at."""

import unittest

from context_menu_tools import choose_first, popups, show_menu, text_bands
from harness import E2ETestCase, wait_for
from test_links import Recorder

PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;background:#fff;font:32px sans-serif">
<a id="link" href="http://127.0.0.1:1/elsewhere.html?q=a%20b"
   style="position:absolute;left:40px;top:40px">a link to elsewhere</a>
<a id="script" href="javascript:void 0"
   style="position:absolute;left:40px;top:120px">a script link</a>
<p id="words" style="position:absolute;left:40px;top:200px;margin:0">plain words here</p>
<a id="later" href="http://127.0.0.1:1/later.html"
   style="position:absolute;left:40px;top:280px">a later link</a>
<script>
const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});
document.addEventListener('selectionchange', () => {
  if (String(getSelection())) report({kind: 'selected'});
});
report({kind: 'ready'});
</script>"""

VIEW_HEIGHT = 820
LATER = "http://127.0.0.1:1/later.html"


class ContextMenu(E2ETestCase):
    pages = {"/chat.html": PAGE}

    def ready_app(self, **kw):
        app = self.start_app(**kw)
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "ready")
        return app

    def open_menu(self, app, x, y):
        """Right-clicks the view at (x, y), then returns the number of lines of text in the menu
        that opens, and closes it."""
        wid, shot = self.show_menu(app, x, y)
        app.key("Escape")
        wait_for(lambda: wid not in popups(app), what="the menu to close")
        return len(text_bands(*shot))

    def show_menu(self, app, x, y):
        return show_menu(app, x, app.geometry()[1] - VIEW_HEIGHT + y)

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

    def choose_open_in_browser(self, app, x, y):
        """Right-clicks the link at (x, y) of the view and chooses its first item, Open Link in
        Browser; returns the menu's window."""
        wid, shot = self.show_menu(app, x, y)
        choose_first(app, wid, shot)
        return wid

    def test_open_link_in_browser_hands_the_link_to_the_desktop(self):
        recorder = Recorder()
        self.addCleanup(recorder.close)
        app = self.ready_app(extra_env=recorder.env())
        link = "http://127.0.0.1:1/elsewhere.html?q=a%20b"
        wid = self.choose_open_in_browser(app, 60, 55)
        wait_for(lambda: recorder.calls(), timeout=30, what="the link to be opened")
        wait_for(lambda: wid not in popups(app), what="the menu to close")
        # Another link chosen the same way afterwards: once it is opened, a second opening of the
        # first would have come before it.
        self.choose_open_in_browser(app, 60, 295)
        wait_for(lambda: ["1", LATER] in recorder.calls(), timeout=30,
                 what="the later link to be opened")
        # Each once, as one argument, exactly as the page wrote it; the window stays on its page.
        self.assertEqual(recorder.calls(), [["1", link], ["1", LATER]])
        self.assertEqual([r for r in self.server.reports if r.get("kind") == "ready"],
                         [{"kind": "ready"}])
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
