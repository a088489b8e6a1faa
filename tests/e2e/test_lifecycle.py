"""How Morva ends when the desktop session or a terminal asks it to: like Quit, with status 0
and nothing of the page's data lost."""

import os
import signal
import time
import unittest

from harness import E2ETestCase

STORE_PAGE = """<!doctype html><body><script>
const seen = document.cookie;
const stored = localStorage.getItem('morva_e2e');
document.cookie = 'morva_e2e=' + Date.now() + '; max-age=86400; path=/';
localStorage.setItem('morva_e2e', 'stored at ' + Date.now());
fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'store', seen, stored, cookie: document.cookie, local: localStorage.getItem('morva_e2e')})});
</script>"""


class Signals(E2ETestCase):
    pages = {"/chat.html": STORE_PAGE}

    def run_until_stored(self, **kw):
        app = self.start_app(**kw)
        app.wait_window()
        report = self.server.wait_report(lambda r: r.get("kind") == "store")
        self.server.reports.clear()
        return app, report

    def test_each_end_signal_exits_with_status_0_within_seconds(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                app, _ = self.run_until_stored()
                started = time.monotonic()
                os.kill(app.proc.pid, sig)
                self.assertEqual(app.wait_exit(timeout=5), 0, app.stderr())
                print(f"{sig.name}: exited in {time.monotonic() - started:.2f} s")

    def test_data_written_just_before_sigterm_is_there_on_the_next_start(self):
        first, written = self.run_until_stored()
        os.kill(first.proc.pid, signal.SIGTERM)
        self.assertEqual(first.wait_exit(timeout=5), 0, first.stderr())
        second, report = self.run_until_stored(home=first.home)
        self.assertIn(written["cookie"], report["seen"])
        self.assertEqual(report["stored"], written["local"])


if __name__ == "__main__":
    unittest.main()
