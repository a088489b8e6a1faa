"""The menu bar as a person uses it: its six menus, its items chosen with the mouse (About,
the editing items, Minimize, Zoom and Toggle Full Screen), closing and quitting from the keyboard,
and copy and paste in a page."""

import unittest

from desktop_tools import APP_MENU, EDIT_MENU, VIEW_MENU, WINDOW_MENU, Menus, Screen
from harness import E2ETestCase, pixel, wait_for
from test_keys import DesktopKeysTestCase, KeysTestCase

FIELDS_PAGE = """<!doctype html><title>chat</title><body style="margin:0;background:#000">
<input id="a" value="copy me" style="position:absolute;left:20px;top:20px;width:300px">
<input id="b" style="position:absolute;left:20px;top:80px;width:300px">
<script>
const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});
document.querySelector('#a').focus();
document.querySelector('#b').addEventListener('input', (e) => report({kind: 'pasted', value: e.target.value}));
document.addEventListener('copy', () => report({kind: 'copied', text: String(getSelection())}));
document.querySelector('#b').addEventListener('focus', () => report({kind: 'second-field'}));
report({kind: 'ready'});
</script>"""

VIEW_HEIGHT = 820


class MenuBar(E2ETestCase):
    pages = {"/chat.html": FIELDS_PAGE}

    def ready_app(self):
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "ready")
        return app

    def test_the_menu_bar_sits_above_the_page(self):
        app = self.ready_app()
        width, height = app.geometry()
        self.assertGreater(height, VIEW_HEIGHT, "no room for a menu bar")
        bar = height - VIEW_HEIGHT

        def page_painted():
            w, _, raw = app.pixels()
            return pixel(w, raw, width // 2, bar + 10) == (0, 0, 0) and (w, raw)

        # The page reports before its first paint; wait for its black below the bar.
        w, raw = wait_for(page_painted, what="the page painted below the menu bar")
        app.screenshot(app.home / "menu-bar.png")
        # A light bar with dark titles along its left part, above the black page.
        self.assertGreater(sum(pixel(w, raw, 2, y)[0] for y in range(bar)) / bar, 180)
        dark = sum(1 for x in range(0, 300) if pixel(w, raw, x, bar // 2)[0] < 120)
        self.assertGreater(dark, 20, "no titles drawn in the menu bar")

    def test_ctrl_w_closes_the_window_and_ends_the_app(self):
        app = self.ready_app()
        app.key("ctrl+w")
        self.assertEqual(app.wait_exit(timeout=10), 0)

    def test_copy_and_paste_from_the_keyboard(self):
        app = self.ready_app()
        app.key("ctrl+a")
        app.key("ctrl+c")
        self.assertEqual(self.server.wait_report(lambda r: r.get("kind") == "copied")["text"], "copy me")
        app.click(100, (app.geometry()[1] - VIEW_HEIGHT) + 90)  # into the second field
        self.server.wait_report(lambda r: r.get("kind") == "second-field")
        app.key("ctrl+v")
        report = self.server.wait_report(lambda r: r.get("kind") == "pasted")
        self.assertEqual(report["value"], "copy me")


class ItemsChosenWithTheMouse(KeysTestCase):
    """Each item clicked in its menu, over a page whose field the editing items act on."""

    def setUp(self):
        super().setUp()
        self.bar = Menus(Screen(self.display.name))

    def click_field(self):
        screen = Screen(self.display.name)
        left, top = screen.shot().page()
        screen.click(left + 60, top + 410)

    def test_about_shows_the_name_and_the_version(self):
        app = self.start()
        self.bar.choose(APP_MENU, "About Morva")
        about = wait_for(lambda: app.x("xdotool", "search", "--onlyvisible", "--name",
                                       "^About Morva$", check=False).split(), what="About")
        app.x("import", "-silent", "-window", about[0], str(app.home / "about.png"))
        # The dialog shows the name, focused, and under it the version: a person can copy it
        # from there into the page.
        app.x("xdotool", "key", "Tab", "ctrl+c", "Escape")
        wait_for(lambda: not app.x("xdotool", "search", "--onlyvisible", "--name",
                                   "^About Morva$", check=False).split(), what="About to close")
        self.click_field()
        self.send_keys(app, "ctrl+v")
        self.next_report("input", type="insertFromPaste", field="0.1.0")

    def test_the_edit_items_act_on_the_page(self):
        app = self.start()
        self.type_into_field(app, "abc")
        self.last = max(r["seq"] for r in self.server.reports)
        for item, kind, fields in [
                ("Select All", "select", {"start": 0, "end": 3}),
                ("Copy", "copy", {}),
                ("Cut", "input", {"type": "deleteByCut", "field": ""}),
                ("Paste", "input", {"type": "insertFromPaste", "field": "abc"}),
                ("Undo", "input", {"type": "historyUndo", "field": ""}),
                ("Redo", "input", {"type": "historyRedo", "field": "abc"})]:
            with self.subTest(item=item):
                self.bar.choose(EDIT_MENU, item)
                self.next_report(kind, **fields)

    def test_the_window_items_ask_the_window_manager(self):
        # No window manager runs on this display; what the items ask for is seen, and on the
        # Wayland desktop below it is done.
        app = self.start()
        self.bar.choose(WINDOW_MENU, "Minimize")
        wait_for(lambda: self.wm.asks() == ["minimized"], what="the minimise request")
        self.bar.choose(WINDOW_MENU, "Zoom")
        wait_for(lambda: self.wm.asks() == ["minimized", "maximized"], what="the zoom request")
        self.bar.choose(VIEW_MENU, "Toggle Full Screen")
        wait_for(lambda: self.wm.asks() == ["minimized", "maximized", "full screen"],
                 what="the full screen request")
        self.assertIsNone(app.proc.poll())

    def test_typing_reaches_the_page_after_the_menu_bar_is_used(self):
        # The pointer crossing the menu bar, a menu closed with Escape and an item chosen all
        # leave the keyboard with the page's field.
        app = self.start()
        screen = Screen(self.display.name)
        titles, _ = self.bar.titles()
        screen.run("xdotool", "mousemove", *map(str, titles[EDIT_MENU[0]]))
        screen.run("xdotool", "mousemove", *map(str, titles[WINDOW_MENU[0]]))
        screen.run("xdotool", "type", "a")
        self.next_report("input", field="a")
        # What the screen shows under the Edit title with the menu closed, to know when it has
        # closed again: a key typed while the menu is still going away would reach the menu.
        x, _ = titles[EDIT_MENU[0]]
        _, top = self.bar.titles()
        closed = self.bar.item_lines(x, top)
        self.bar.open(EDIT_MENU)
        screen.run("xdotool", "key", "Escape")
        wait_for(lambda: self.bar.item_lines(x, top) == closed, what="the Edit menu to close")
        screen.run("xdotool", "type", "b")
        self.next_report("input", field="ab")
        self.bar.choose(EDIT_MENU, "Select All")
        self.next_report("select", start=0, end=2)
        screen.run("xdotool", "type", "c")
        self.next_report("input", field="c")


class ItemsChosenWithTheMouseOnADesktop(DesktopKeysTestCase):
    """On a desktop whose window manager does what the window items ask (a Wayland compositor)."""

    def test_full_screen_zoom_and_minimize_do_what_they_say(self):
        self.start()
        bar = Menus(self.screen)
        home = wait_for(self.page_at, what="the window")
        self.assertGreater(home[0], 0)
        bar.choose(VIEW_MENU, "Toggle Full Screen")
        wait_for(self.full_screen, what="full screen")
        bar.choose(VIEW_MENU, "Toggle Full Screen")
        wait_for(lambda: self.page_at() == home, what="the window back in its place")
        bar.choose(WINDOW_MENU, "Zoom")
        wait_for(self.maximized, what="the window maximised")
        bar.choose(WINDOW_MENU, "Zoom")
        wait_for(lambda: self.page_at() == home, what="the window back in its place")
        # Minimize: off the screen.
        bar.choose(WINDOW_MENU, "Minimize")
        wait_for(lambda: self.page_at() is None, what="the window minimised")


if __name__ == "__main__":
    unittest.main()
