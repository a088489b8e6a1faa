"""The main window on a Wayland desktop, where GTK draws the title bar inside the window: the
page still gets the whole content size, the X11-only work stays silent, and the app ends when
the desktop asks it to. Nothing here is clicked or typed."""

import os
import re
import signal
import unittest

from harness import CHAT_URL, E2ETestCase, WaylandDisplay
from test_window import SIZE_PAGE

TOOLKIT_COMPLAINT = re.compile(r"Gtk-CRITICAL|Gtk-WARNING|Gdk-CRITICAL|Gdk-WARNING")


class WaylandWindow(E2ETestCase):
    display_class = WaylandDisplay
    pages = {"/chat.html": SIZE_PAGE}

    def test_chat_page_gets_1200_by_820_below_the_title_bar(self):
        self.start_app()
        report = self.server.wait_report(lambda r: r.get("kind") == "size")
        self.assertEqual((report["width"], report["height"]), (1200, 820))
        self.assertEqual(report["href"], CHAT_URL)

    def test_no_toolkit_warnings_on_standard_error(self):
        app = self.start_app()
        self.server.wait_report(lambda r: r.get("kind") == "size")
        self.assertIsNone(app.proc.poll())
        complaints = [line for line in app.stderr().splitlines() if TOOLKIT_COMPLAINT.search(line)]
        self.assertEqual(complaints, [])

    def test_quit_from_the_desktop_ends_the_process_with_status_0(self):
        app = self.start_app()
        self.server.wait_report(lambda r: r.get("kind") == "size")
        app.activate_action("quit")
        self.assertEqual(app.wait_exit(), 0)

    def test_sigterm_ends_the_process_with_status_0(self):
        app = self.start_app()
        self.server.wait_report(lambda r: r.get("kind") == "size")
        os.kill(app.proc.pid, signal.SIGTERM)
        self.assertEqual(app.wait_exit(timeout=5), 0)


if __name__ == "__main__":
    unittest.main()
