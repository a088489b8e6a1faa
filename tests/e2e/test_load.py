"""Ten thousand calls in flight at once, round after round: each settles once with its own answer,
a listener that throws amid them stops nothing else, and memory stays within bounds."""

import unittest

from harness import SANITIZED, E2ETestCase
from web_view_tools import settled_pss_kib, stable_web_processes

CALLS = 10000


class ManyCalls(E2ETestCase):
    binary_name = "morva_e2e_local"
    rounds = 3
    pages = {"/local-page": f"/load.html?calls={CALLS}&rounds={rounds}"}

    def round(self, number):
        self.server.pages[f"/round/{number}"] = "go"
        r = self.server.wait_report(
            lambda r: r.get("kind") == "load" and r["results"].get("round") == number,
            timeout=120)["results"]
        self.assertNotIn("exception", r)
        return r

    def test_ten_thousand_concurrent_calls_settle_once_each_with_their_own_answer(self):
        app = self.start_app()
        app.wait_window()
        # Memory before: the page that makes the calls is up and waits to be asked.
        self.server.wait_request("/round/1")
        stable_web_processes(app)
        pss = {0: settled_pss_kib(app)}
        own = {0: rollup_kib(app.proc.pid, "Private_Dirty", "Private_Clean")}
        for number in range(1, 2 * self.rounds + 1):
            r = self.round(number)
            burst = r["burst"]
            with self.subTest(round=number, path=r["path"]):
                self.assertEqual((burst["once"], burst["more"]), (CALLS, 0))
                self.assertEqual((burst["wrongCount"], burst["wrong"]), (0, []))
                self.assertEqual(burst["listenerRuns"], CALLS // 10)
                self.assertEqual(burst["leftInRegistry"], 0)
                self.assertEqual(r["strayAnswers"], 0)
            pss[number] = settled_pss_kib(app)
            own[number] = rollup_kib(app.proc.pid, "Private_Dirty", "Private_Clean")
            print(f"\nround {number}, {r['path']} path: {CALLS} calls settled in "
                  f"{burst['ms']:.0f} ms; PSS {pss[number]} KiB "
                  f"({(pss[number] - pss[0]) * 100 / pss[0]:+.1f}% of before), app's private "
                  f"{own[number]} KiB ({(own[number] - own[0]) * 100 / own[0]:+.1f}%)")
        last = 2 * self.rounds
        if SANITIZED:
            # AddressSanitizer keeps freed memory in quarantine (hundreds of MiB), so the bounds
            # say nothing there; the calls above were still checked.
            print("\nsanitized build: the memory bounds are not checked")
            return
        # The bounds. The app's own process holds every request, reply and callback record on
        # Morva's side: 32 MiB over 60 000 calls is about 560 bytes a call, less than any of
        # them kept per call would take; seen here: up to 15 MiB, going up and down from round
        # to round. The whole tree also holds the page's script heap, which the engine collects
        # when it likes: seen here up to a third above before at the end on a quiet machine,
        # and up to 91 % above with both cores busy building beside the tests (as in CI), when
        # its collector runs late; the page's own leftovers are checked exactly above.
        self.assertLess(own[last], own[0] + 32 * 1024)
        self.assertLess(pss[last], pss[0] * 2.25)


def rollup_kib(pid, *fields):
    """The sum of these fields of the process's memory rollup (Pss, Private_Dirty, …), in KiB."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return sum(int(line.split()[1]) for line in f if line.split(":")[0] in fields)


if __name__ == "__main__":
    unittest.main()
