"""A hundred starts in a row, each quit at another moment of its start-up, all end with status 0."""

import os
import signal
import threading
import time
import unittest

from harness import App, E2ETestCase, binary, wait_for

CHAT_PAGE = """<!doctype html><body>chat<script>
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'chat'})});
</script>"""


class Cycles(E2ETestCase):
    pages = {"/chat.html": CHAT_PAGE}
    cycles = int(os.environ.get("MORVA_E2E_CYCLES", "100"))

    def test_a_hundred_starts_and_quits_all_end_with_status_0(self):
        # Nine in ten starts are quit by the signal a session's logout sends, as soon as Morva
        # has a handler for it (from the first line of start-up; before that, while the program
        # is being loaded, it would end by the signal like any program): the window, the web
        # processes and the chat page are then wherever start-up has got to, the event loop
        # perhaps not yet running. These run
        # in four lanes at once, each app with its own HOME, as a quit early in start-up waits
        # on the engine more than on the processor. The rest, one at a time, close the window as
        # soon as it is up or once the chat page has loaded (one at a time, so that the page's
        # report is surely its own).
        started = time.monotonic()
        closed = self.cycles // 10
        early = self.cycles - closed
        lanes = 4
        failures = []

        def lane(number):
            for cycle in range(number, early, lanes):
                try:
                    self.start_and_quit(cycle, "early")
                except Exception as e:  # noqa: BLE001 - reported below with its cycle
                    failures.append(f"cycle {cycle}: {e}")

        threads = [threading.Thread(target=lane, args=(n,)) for n in range(lanes)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        for cycle in range(early, self.cycles):
            self.start_and_quit(cycle, "window" if cycle % 2 else "loaded")
        print(f"\n{self.cycles} start-quit cycles in {time.monotonic() - started:.1f} s")

    def start_and_quit(self, cycle, moment):
        app = App(binary(self.binary_name), self.display)
        try:
            if moment == "early":
                wait_for(lambda: takes_signal(app.proc.pid, signal.SIGTERM), timeout=30,
                         interval=0.005, what="Morva to take SIGTERM")
                os.kill(app.proc.pid, signal.SIGTERM)
            else:
                with self.server.lock:
                    self.server.reports.clear()
                app.wait_window(timeout=30)
                if moment == "loaded":
                    self.server.wait_report(lambda r: r.get("kind") == "chat")
                app.close_window()
            status = app.wait_exit(timeout=30)
            if status != 0:
                raise AssertionError(f"{moment}: ended with {status}: {app.stderr()}")
        finally:
            app.close()


def takes_signal(pid, sig):
    """Whether the process has a handler of its own for `sig`."""
    try:
        with open(f"/proc/{pid}/status") as f:
            caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
    except (OSError, StopIteration):
        return False
    return bool(caught & (1 << (sig - 1)))


if __name__ == "__main__":
    unittest.main()
