"""The app badge: the chat page's navigator.setAppBadge and clearAppBadge reach a stand-in dock on
a session bus of the test's own as the launcher entry protocol's Update signals for Morva's
desktop file; values a launcher cannot show are refused in the page; a page of another origin,
and a message posted without the seal (a leaving page's among them), changes nothing; Quit, a
logout (SIGTERM) and closing the last window take the badge off."""

import json
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import CHAT_PORT, ChatServer, E2ETestCase, wait_for
from web_view_tools import REPORT

HERE = Path(__file__).resolve().parent
# GLib's Python bindings come with the system's interpreter, which may not be the one running
# the tests.
SYSTEM_PYTHON = "/usr/bin/python3"
CHAT_ORIGIN = f"http://127.0.0.1:{CHAT_PORT}"
APP_URI = "application://app.morva.desktop.desktop"

# Says how a call ended: "resolved", or the name of the error it was rejected with.
OUTCOME = """
const outcome = (make) => {
  try { return make().then(() => 'resolved', (e) => e.name); }
  catch (e) { return Promise.resolve('threw ' + e.name); }
};"""

CHAT = "<!doctype html><title>chat</title><body>chat<script>" + REPORT + OUTCOME + """
(async () => {
  const results = {shape: [typeof navigator.setAppBadge, navigator.setAppBadge.length,
                           typeof navigator.clearAppBadge, navigator.clearAppBadge.length]};
  results.set3 = await outcome(() => navigator.setAppBadge(3));
  results.clear = await outcome(() => navigator.clearAppBadge());
  const refused = {'-1': -1, '1.5': 1.5, '"3"': '3', '2**60': 2 ** 60, '2**53': 2 ** 53,
                   'NaN': NaN, 'Infinity': Infinity, 'null': null, '3n': 3n, '{}': {}};
  results.refused = {};
  for (const [name, value] of Object.entries(refused))
    results.refused[name] = await outcome(() => navigator.setAppBadge(value));
  // Straight to the channel, without the badge script's seal: a count, a guessed seal, a message
  // too long to be read, and no string at all.
  const channel = window.webkit.messageHandlers.appBadge;
  for (const forged of ['4', 'clear', 'AAAAAAAAAAAAAAAAAAAA 4', 'x'.repeat(1 << 20) + ' 4', {count: 4}])
    channel.postMessage(forged);
  results.max = await outcome(() => navigator.setAppBadge(2 ** 53 - 1));
  results.set7 = await outcome(() => navigator.setAppBadge(7));
  results.flag = await outcome(() => navigator.setAppBadge());
  report({kind: 'done', results});
})();
</script>"""


def badge(count=0, visible=False, urgent=False):
    return {"count": count, "count-visible": visible, "urgent": urgent}


CLEARED = badge()


class Dock:
    """The stand-in dock, on the bus of `display`, recording to a file of its own."""

    def __init__(self, display):
        self.root = Path(tempfile.mkdtemp(prefix="morva-dock-"))
        self.record = self.root / "updates.jsonl"
        env = {"DBUS_SESSION_BUS_ADDRESS": display.bus_address, "PATH": "/usr/bin:/bin"}
        self.proc = subprocess.Popen(
            [SYSTEM_PYTHON, str(HERE / "launcher_listener.py"), str(self.record)],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the stand-in did not start: {line} {self.proc.stderr.read()}")

    def updates(self):
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text().splitlines()]

    def badges(self):
        return [u["properties"] for u in self.updates()]

    def wait_badges(self, count, timeout=20.0):
        """The first `count` badges told, once that many have come."""
        return wait_for(lambda: self.badges()[:count] if len(self.badges()) >= count else None,
                        timeout=timeout, what=f"{count} updates; got {self.badges()}")

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()


class LauncherBadge(E2ETestCase):
    display_class = harness.BusDisplay
    pages = {"/chat.html": CHAT}

    def dock(self):
        dock = Dock(self.display)
        self.addCleanup(dock.close)
        return dock

    def test_the_chat_sets_and_clears_the_badge_and_quit_takes_it_off(self):
        dock = self.dock()
        app = self.start_app()
        app.wait_window()
        done = self.server.wait_report(lambda r: r.get("kind") == "done")["results"]
        self.assertEqual(done["shape"], ["function", 0, "function", 0])
        self.assertEqual(
            {k: done[k] for k in ("set3", "clear", "max", "set7", "flag")},
            dict.fromkeys(("set3", "clear", "max", "set7", "flag"), "resolved"))
        # Browsers would turn "3" into 3, 1.5 into 1 and null into 0: here only a whole number
        # is a count.
        self.assertEqual(done["refused"], dict.fromkeys(done["refused"], "TypeError"))
        self.assertEqual(len(done["refused"]), 10)

        # Every call the page made after the refused and forged ones has been told: none of those
        # came between.
        self.assertEqual(dock.wait_badges(5), [
            badge(3, visible=True), CLEARED, badge(2 ** 53 - 1, visible=True),
            badge(7, visible=True),
            # No number: the entry asks for attention instead.
            badge(urgent=True)])
        for update in dock.updates():
            self.assertEqual(update["app_uri"], APP_URI)
            self.assertEqual(update["path"], harness.APP_OBJECT_PATH)
            self.assertEqual(update["signature"], "(sa{sv})")
            self.assertEqual(update["types"], {"count": "x", "count-visible": "b", "urgent": "b"})

        # The dock's Quit: the badge goes with the app.
        app.activate_action("quit")
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(dock.wait_badges(6)[5], CLEARED)
        self.assertEqual(len(dock.badges()), 6)
        self.assertNotIn("badge", app.stderr().lower())

    def test_another_origin_and_a_leaving_page_change_nothing(self):
        # Another origin on the same host (another port), whose pages share the chat's web
        # process: what a leaving page posts reaches the app before the next page's first call.
        other = ChatServer(port=0)
        self.addCleanup(other.close)
        other_origin = f"http://127.0.0.1:{other.httpd.server_address[1]}"
        self.server.pages["/chat.html"] = (
            "<!doctype html><body>chat<script>navigator.setAppBadge(2).then(() => "
            f"location.href = '{other_origin}/other.html');</script>")
        other.pages["/other.html"] = (
            "<!doctype html><body>other<script>" + OUTCOME + f"""
            const chat = '{CHAT_ORIGIN}';
            const report = (r) => fetch(chat + '/report', {{method: 'POST', body: JSON.stringify(r)}});
            """ + """
            // On its way out to the chat's origin, the page calls the badge and posts to the
            // channel straight: whatever the window shows by the time it arrives, this document
            // is not the chat's.
            addEventListener('pagehide', () => {
              navigator.setAppBadge(11);
              navigator.clearAppBadge();
              for (const forged of ['11', 'AAAAAAAAAAAAAAAAAAAA 11', 'AAAAAAAAAAAAAAAAAAAA clear'])
                window.webkit.messageHandlers.appBadge.postMessage(forged);
              navigator.sendBeacon(chat + '/report', JSON.stringify({kind: 'pagehide'}));
            });
            (async () => {
              const results = {
                set: await outcome(() => navigator.setAppBadge(5)),
                flag: await outcome(() => navigator.setAppBadge()),
                clear: await outcome(() => navigator.clearAppBadge()),
                refused: await outcome(() => navigator.setAppBadge(-1)),
              };
              await report({kind: 'other', results});
              location.href = chat + '/back.html';
            })();
            </script>""")
        self.server.pages["/back.html"] = (
            "<!doctype html><body>back<script>navigator.setAppBadge(12);</script>")
        dock = self.dock()
        app = self.start_app()
        app.wait_window()
        other_page = self.server.wait_report(lambda r: r.get("kind") == "other")
        # Another origin's calls are checked as the chat's are, and resolve without effect.
        self.assertEqual(other_page["results"], {
            "set": "resolved", "flag": "resolved", "clear": "resolved", "refused": "TypeError"})
        self.server.wait_report(lambda r: r.get("kind") == "pagehide")
        self.assertEqual(dock.wait_badges(2), [badge(2, visible=True), badge(12, visible=True)])

        # A logout ends Morva as Quit does: the badge goes with it.
        app.proc.terminate()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(dock.wait_badges(3)[2], CLEARED)
        self.assertEqual(len(dock.badges()), 3)


class OwnPages(E2ETestCase):
    """Morva's own pages set the badge too."""

    display_class = harness.BusDisplay
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/badge.html"}

    def test_an_own_page_sets_the_badge_and_closing_the_window_takes_it_off(self):
        dock = Dock(self.display)
        self.addCleanup(dock.close)
        app = self.start_app()
        app.wait_window()
        loaded = self.server.wait_report(lambda r: r.get("kind") == "badge")
        self.assertTrue(loaded["href"].startswith("morva://localhost/"), loaded)
        self.assertEqual(loaded["set"], "resolved")
        self.assertEqual(dock.wait_badges(1), [badge(4, visible=True)])
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(dock.wait_badges(2)[1], CLEARED)


class NoSessionBus(E2ETestCase):
    """A session without a bus: there is no launcher to tell, and the page carries on."""

    def test_the_calls_resolve_and_the_app_runs_on(self):
        self.server.pages["/chat.html"] = (
            "<!doctype html><body>chat<script>" + REPORT + OUTCOME + """
            (async () => report({kind: 'done', results: [
              await outcome(() => navigator.setAppBadge(3)),
              await outcome(() => navigator.setAppBadge()),
              await outcome(() => navigator.clearAppBadge()),
            ]}))();</script>""")
        app = self.start_app()
        app.wait_window()
        done = self.server.wait_report(lambda r: r.get("kind") == "done")
        self.assertEqual(done["results"], ["resolved"] * 3)
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)
        self.assertNotIn("badge", app.stderr().lower())


if __name__ == "__main__":
    unittest.main()
