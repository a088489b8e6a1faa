"""The chat page's cookie and local storage are there on the next start, after a Quit and after the
app is killed."""

import os
import signal
import unittest

from harness import E2ETestCase, wait_for

# Writes a cookie and a localStorage entry the first time it is shown, and reports what it found
# from an earlier run each time.
STORE_PAGE = """<!doctype html><body>chat<script>
const seen = document.cookie;
const stored = localStorage.getItem('morva_load');
const mark = String(Date.now()) + Math.random().toString(36).slice(2);
if (!stored) {
  document.cookie = 'morva_load=' + mark + '; max-age=86400; path=/';
  localStorage.setItem('morva_load', mark);
}
fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'store', seen, stored, cookie: document.cookie, local: localStorage.getItem('morva_load')})});
</script>"""


class DataAfterTheEnd(E2ETestCase):
    pages = {"/chat.html": STORE_PAGE}

    def store(self, **kw):
        with self.server.lock:
            self.server.reports.clear()
        app = self.start_app(**kw)
        app.wait_window()
        return app, self.server.wait_report(lambda r: r.get("kind") == "store")

    def test_a_cookie_and_local_storage_survive_a_quit_and_a_kill(self):
        ends = {
            "Quit (Ctrl+Q)": lambda app: app.key("ctrl+q"),
            "SIGKILL": lambda app: os.kill(app.proc.pid, signal.SIGKILL),
        }
        for name, end in ends.items():
            with self.subTest(end=name):
                first, written = self.store()
                self.assertIsNone(written["stored"])
                mark = written["local"]
                self.assertIn(f"morva_load={mark}", written["cookie"])
                end(first)
                status = first.wait_exit(timeout=20)
                self.assertEqual(status, -signal.SIGKILL if name == "SIGKILL" else 0)
                # The web processes of the killed app go with it; none may hold the data open.
                wait_for(lambda: not any(p.startswith("WebKit") for p in _processes_in(first.home)),
                         timeout=20, what="the old web processes to end")
                second, report = self.store(home=first.home)
                self.assertIn(f"morva_load={mark}", report["seen"])
                self.assertEqual(report["stored"], mark)
                second.close()


def _processes_in(home):
    """Names of the processes whose environment points at this HOME."""
    names = []
    needle = f"HOME={home}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    with open(f"/proc/{entry}/comm") as c:
                        names.append(c.read().strip())
        except OSError:
            continue
    return names


if __name__ == "__main__":
    unittest.main()
