"""Load and faults: ten thousand calls in flight at once, memory after them, many starts and quits
in a row, and the chat page's data after a normal quit and after the app is killed."""

import os
import signal
import time
import unittest

from harness import E2ETestCase, wait_for
from web_view_tools import settled_pss_kib, stable_web_processes

CALLS = 10000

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

CHAT_PAGE = """<!doctype html><body>chat<script>
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'chat'})});
</script>"""


class ManyCalls(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": f"/load.html?calls={CALLS}"}

    def test_ten_thousand_concurrent_calls_settle_once_each_with_their_own_answer(self):
        # Memory before is taken with the app's own page up, before it asks which page to show
        # and makes its calls: the stand-in server holds that question until then.
        self.server.hold.clear()
        app = self.start_app()
        app.wait_window()
        self.server.wait_request("/local-page")
        stable_web_processes(app)
        before = settled_pss_kib(app)
        self.server.hold.set()
        r = self.server.wait_report(lambda r: r.get("kind") == "load", timeout=200)["results"]
        self.assertNotIn("exception", r)
        self.assertEqual(r["count"], CALLS)
        for path in ("scheme", "message"):
            with self.subTest(path=path):
                burst = r[path]
                self.assertEqual((burst["once"], burst["more"]), (CALLS, 0))
                self.assertEqual((burst["wrongCount"], burst["wrong"]), (0, []))
                self.assertEqual(burst["leftInRegistry"], 0)
                print(f"\n{path} path: {CALLS} calls settled in {burst['ms']:.0f} ms")
        self.assertEqual(r["strayAnswers"], 0)

        after = settled_pss_kib(app)
        print(f"PSS of the app and its processes: {before} KiB before {2 * CALLS} calls, "
              f"{after} KiB after ({(after - before) * 100 / before:+.1f}%)")
        # The bound: a quarter more than before. Calls that kept anything of theirs (a request, a
        # reply, a callback: some KiB each) would pass it many times over; the share of the
        # libraries counted moves by less than that within one run.
        self.assertLess(after, before * 1.25)


class Cycles(E2ETestCase):
    pages = {"/chat.html": CHAT_PAGE}
    cycles = 100

    def test_a_hundred_starts_and_quits_all_end_with_status_0(self):
        # Each start is quit at another moment of its start-up: at once, while the loading
        # screen is up and once the chat page has loaded, by the signal a session's logout sends
        # and by the window's close button in turn.
        started = time.monotonic()
        statuses = []
        for cycle in range(self.cycles):
            with self.server.lock:
                self.server.reports.clear()
            app = self.start_app()
            moment = cycle % 3
            if moment == 1:
                app.wait_window()
            elif moment == 2:
                app.wait_window()
                self.server.wait_report(lambda r: r.get("kind") == "chat")
            if cycle % 2 and app.window is not None:
                app.close_window()
            else:
                os.kill(app.proc.pid, signal.SIGTERM)
            status = app.wait_exit(timeout=20)
            statuses.append(status)
            if status != 0:
                self.fail(f"cycle {cycle} (moment {moment}) ended with {status}: {app.stderr()}")
            app.close()
        print(f"\n{self.cycles} start-quit cycles in {time.monotonic() - started:.1f} s")
        self.assertEqual(statuses, [0] * self.cycles)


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
