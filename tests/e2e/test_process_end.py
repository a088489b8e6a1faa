"""A chat page whose web content process dies comes back by itself, as often as it dies."""

import unittest

from harness import E2ETestCase, wait_for
from web_view_tools import kill_page_process, other_windows, settled_pss_kib, stable_web_processes

COUNTED_PAGE = """<!doctype html><title>chat</title><body>chat<script>
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'load'})});
</script>"""


class ProcessEnd(E2ETestCase):
    pages = {"/chat.html": COUNTED_PAGE}

    def loads(self):
        with self.server.lock:
            return sum(1 for r in self.server.reports if r.get("kind") == "load")

    def test_the_chat_page_comes_back_after_each_of_twenty_kills(self):
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "load")
        stable_web_processes(app)
        before = settled_pss_kib(app)
        for kill in range(1, 21):
            requests = self.server.requests.count("/chat.html")
            kill_page_process(app)
            wait_for(lambda: self.loads() == kill + 1, timeout=30,
                     what=f"the chat page after kill {kill}")
            self.assertEqual(self.server.requests.count("/chat.html"), requests + 1)
            self.assertIsNone(app.proc.poll(), f"the app ended after kill {kill}")
        stable_web_processes(app)
        after = settled_pss_kib(app)
        print(f"\nPSS of the app and its processes: {before} KiB before twenty kills, "
              f"{after} KiB after ({(after - before) * 100 / before:+.1f}%)")
        # Far looser than what is expected (within 10%): from one run to the next the same
        # settled app measures up to a fifth apart here, as the share of the libraries counted
        # moves with the other apps on the machine. A process or a page kept per kill (each
        # some tens of MiB) would still break it.
        self.assertLess(after, before * 1.5)
        self.assertEqual(app.title(), "Morva")
        self.assertEqual(other_windows(app), [])


if __name__ == "__main__":
    unittest.main()
