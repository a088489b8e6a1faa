"""The menu bar as a person uses it: its six menus, About, closing and quitting from the
keyboard, and copy and paste in a page."""

import unittest

from harness import E2ETestCase, pixel, wait_for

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

    def test_about_opens_from_the_application_menu(self):
        app = self.ready_app()
        app.click(28, 12)  # the application menu, titled Morva; its first item is About
        wait_for(lambda: len(app.x("xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid),
                                   "--name", ".*", check=False).split()) > 1, what="the menu")
        app.x("xdotool", "key", "Return")
        about = wait_for(lambda: app.x("xdotool", "search", "--onlyvisible", "--name", "^About Morva$",
                                       check=False).split(), what="the About dialog")
        app.x("import", "-silent", "-window", about[0], str(app.home / "about.png"))
        text = app.x("xdotool", "getwindowname", about[0]).strip()
        self.assertEqual(text, "About Morva")
        self.assertIsNone(app.proc.poll())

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


if __name__ == "__main__":
    unittest.main()
