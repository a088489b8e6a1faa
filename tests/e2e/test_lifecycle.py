"""How Morva ends when the desktop session or a terminal asks it to: like Quit, with status 0
and nothing of the page's data lost; and how it ends when there is no display to show it on."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import TIME_SCALE, E2ETestCase, binary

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


class NoDisplay(unittest.TestCase):
    def test_start_up_without_a_display_says_why_and_ends_with_status_101(self):
        home = Path(tempfile.mkdtemp(prefix="morva-e2e-"))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        # An empty runtime folder: no Wayland socket of a session to fall back on.
        (home / "run").mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "GDK_")) and k != "DISPLAY"}
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(home / "run"))
        run = subprocess.run([str(binary("morva_e2e"))], env=env, capture_output=True, text=True,
                             timeout=30 * TIME_SCALE)
        self.assertEqual(run.returncode, 101, run.stderr)
        self.assertEqual(run.stderr.splitlines(), [
            "error while running Morva application: "
            "no display to open: neither WAYLAND_DISPLAY nor DISPLAY is set"])


if __name__ == "__main__":
    unittest.main()
