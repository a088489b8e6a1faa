"""No page can push the app's memory up by much: calls whose arguments would make a huge or deep
tree, many large calls at once, a large body with a wrong key and one huge message each get their
answer (or none, for the wrong key), an ordinary call after each gets its ordinary answer, and
the app's peak memory for each stays within a bound. The figures are in docs/performance.md."""

import time
import unittest

from harness import SANITIZED, E2ETestCase, wait_for

ACL = "Command greet not allowed by ACL"
MIB = 1024 * 1024

# Each attack waits for its go-ahead, so that the test can take the app's memory before it.
PAGE = """<!doctype html><title>chat</title><body>chat<script>
const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)})
const invoke = (cmd, args) => window.__MORVA__.core.invoke(cmd, args)
  .then((v) => ({ok: v}), (e) => ({err: String(e)}))
const noAnswerWithin = (promise, ms) =>
  Promise.race([promise, new Promise((r) => setTimeout(() => r('no answer'), ms))])
const attacks = {
  // Five million empty objects: fifteen megabytes of text, a gigabyte as a tree.
  flat: () => invoke('greet', {name: new Array(5000000).fill({})}),
  deep: () => { let a = []; for (let i = 0; i < 5000; i++) a = [a]; return invoke('greet', {name: a}) },
  // Eight bodies of fifteen megabytes at once.
  many: () => Promise.all(Array.from({length: 8}, () =>
    invoke('greet', {name: 'x'.repeat(15 * 1024 * 1024)}))),
  // The same flat text with a key that is not the run's: dropped unanswered.
  wrongKey: () => noAnswerWithin(fetch('ipc://localhost/greet', {method: 'POST',
    body: '[' + '{},'.repeat(5000000) + '{}]', headers: {'Content-Type': 'application/json',
    'Morva-Invoke-Key': 'k'.repeat(20), 'Morva-Callback': '1', 'Morva-Error': '2'}})
    .then((r) => r.status, String), 5000),
  // 150 MiB posted straight to the message handler.
  message: () => { window.webkit.messageHandlers.ipc.postMessage('x'.repeat(150 * 1024 * 1024)); return 'posted' },
}
addEventListener('load', async () => {
  report({kind: 'ready'})
  for (const name of Object.keys(attacks)) {
    while (!(await fetch('/go-' + name)).ok) await new Promise((r) => setTimeout(r, 50))
    const result = await attacks[name]()
    const after = await invoke('greet', {name: 'Ada'})
    report({kind: 'done', name, result, after})
  }
})
</script>"""


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def reset_peak(pid):
    """Starts the process's peak resident size (VmHWM) afresh; False where that is not allowed."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


class InputBounds(E2ETestCase):
    pages = {"/chat.html": PAGE}

    def test_hostile_calls_are_answered_and_the_apps_memory_stays_bounded(self):
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "ready")
        pid = app.proc.pid
        results, peaks = {}, {}
        for name in ("flat", "deep", "many", "wrongKey", "message"):
            before = status_kib(pid, "VmRSS")
            fresh = reset_peak(pid)
            self.server.pages["/go-" + name] = "go"
            done = self.server.wait_report(
                lambda r: r.get("kind") == "done" and r["name"] == name, timeout=120)
            self.assertEqual(done["after"], {"err": ACL}, f"the call after {name}")
            results[name] = done["result"]
            peaks[name] = (status_kib(pid, "VmHWM") - before) // 1024 if fresh else None
            # What the engine keeps of a huge message is its own garbage: wait for it to go, so
            # that it does not count against the next attack.
            wait_for(lambda: status_kib(pid, "VmRSS") < before + 64 * 1024, timeout=60,
                     what=f"the app's memory to settle after {name}")
        print(f"\npeak resident memory over the figure before each attack, MiB: {peaks}")

        self.assertEqual(results["flat"], {"err": "the JSON text is too large to read: its "
                                                  "values would take more than 144 MiB"})
        self.assertEqual(results["deep"], {"err": "the JSON text nests deeper than 128 levels"})
        many = [r.get("err") for r in results["many"]]
        busy = "Morva is reading too many large calls at once; try this one again when they are done"
        # Bodies the engine holds in memory are read as they come and answered in turn, so they
        # may never meet the shared budget; what counts is that each is answered and the peak
        # below stays bounded.
        self.assertEqual(len(many), 8)
        self.assertTrue(set(many) <= {ACL, busy}, many)
        self.assertEqual(results["wrongKey"], "no answer")
        self.assertEqual(results["message"], "posted")
        self.assertIsNone(app.proc.poll())

        # The sanitizer holds freed memory back on purpose; its figures say nothing here.
        if SANITIZED or peaks["flat"] is None:
            return
        for name in ("flat", "deep", "many", "wrongKey"):
            self.assertLess(peaks[name], 384, f"{name}: {peaks}")
        # The engine makes its own copies of a posted text before the app can refuse it unread.
        self.assertLess(peaks["message"], 768, peaks)


if __name__ == "__main__":
    unittest.main()
