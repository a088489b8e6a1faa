"""The main window as a person meets it: one window, its title and size, and how it ends."""

import unittest

from harness import CHAT_URL, E2ETestCase

SIZE_PAGE = """<!doctype html><title>chat</title><body>chat
<script>
fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'size', width: innerWidth, height: innerHeight, href: location.href})});
</script>"""


class MainWindow(E2ETestCase):
    pages = {"/chat.html": SIZE_PAGE}

    def test_one_window_titled_morva_whose_view_is_1200_by_820(self):
        app = self.start_app()
        app.wait_window()
        self.assertEqual(app.title(), "Morva")
        self.assertEqual(app.top_level_windows(), [app.window])
        # Centred on the 1600 x 1000 virtual screen.
        width, height = app.geometry()
        self.assertEqual(app.position(), ((1600 - width) // 2, (1000 - height) // 2))
        report = self.server.wait_report(lambda r: r.get("kind") == "size")
        self.assertEqual((report["width"], report["height"]), (1200, 820))
        self.assertEqual(report["href"], CHAT_URL)

    def test_closing_the_window_ends_the_process_with_status_0(self):
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "size")
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)

    def test_quit_shortcut_ends_the_process_with_status_0(self):
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "size")
        app.key("ctrl+q")
        self.assertEqual(app.wait_exit(), 0)

    def test_cookies_survive_a_restart(self):
        page = """<!doctype html><body><script>
        const seen = document.cookie;
        const stored = localStorage.getItem('morva_e2e');
        document.cookie = 'morva_e2e=kept; max-age=86400; path=/';
        localStorage.setItem('morva_e2e', 'stored');
        fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'cookie', seen, stored})});
        </script>"""
        self.server.pages["/chat.html"] = page
        first = self.start_app()
        first.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "cookie")
        # End the run the way a person does, as soon as the page has run.
        first.close_window()
        self.assertEqual(first.wait_exit(), 0)
        self.server.reports.clear()
        second = self.start_app(home=first.home)
        second.wait_window()
        report = self.server.wait_report(lambda r: r.get("kind") == "cookie")
        self.assertIn("morva_e2e=kept", report["seen"])
        self.assertEqual(report["stored"], "stored")


if __name__ == "__main__":
    unittest.main()
