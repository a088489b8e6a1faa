"""One Morva per desktop session: starting it again brings the running window to the front."""

import time
import unittest

from harness import BusDisplay, E2ETestCase
from test_window import SIZE_PAGE


class SingleInstance(E2ETestCase):
    display_class = BusDisplay
    pages = {"/chat.html": SIZE_PAGE}

    def test_a_second_start_hands_over_and_ends_with_status_0(self):
        first = self.start_app()
        first.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "size")
        second = self.start_app(home=first.home)
        started = time.monotonic()
        self.assertEqual(second.wait_exit(timeout=5), 0, second.stderr())
        print(f"second start ended in {time.monotonic() - started:.2f} s")
        self.assertIsNone(first.proc.poll(), "the first instance is still running")
        self.assertEqual(first.top_level_windows(), [first.window])
        self.assertEqual(len(self.server.reports), 1, "the page was not loaded a second time")


if __name__ == "__main__":
    unittest.main()
