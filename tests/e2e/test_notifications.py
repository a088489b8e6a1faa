"""Desktop notifications from the chat page, shown through a stand-in notification service on a
session bus of the test's own: what it is asked to show, a click on it bringing the window to the
front and reaching the page, the page's close withdrawing it (and quitting withdrawing the rest),
and nothing failing where no service runs. Another origin is asked before it may notify."""

import json
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import CHAT_PORT, E2ETestCase, wait_for
from web_view_tools import REPORT, click_until, keys_to, other_windows, wait_other_window

HERE = Path(__file__).resolve().parent
# GLib's Python bindings come with the system's interpreter, which may not be the one running
# the tests.
SYSTEM_PYTHON = "/usr/bin/python3"

CHAT = """<!doctype html><title>chat</title><body>chat<script>""" + REPORT + """
const seen = (n, kind) => () => report({kind, title: n.title});
const kept = new Notification('Ada Lovelace', {body: 'See you at 5 <3 & bring notes', tag: 'dm-ada'});
kept.onclick = seen(kept, 'click');
kept.onclose = () => {
  seen(kept, 'close')();
  // Shown and closed once the desktop has closed the one above: the service hears of this one
  // after anything the app sent it about that one.
  const later = new Notification('Later', {body: 'closed at once'});
  later.onshow = () => later.close();
};
const brief = new Notification('Short-lived', {body: 'gone soon'});
brief.onshow = () => setTimeout(() => brief.close(), 300);
report({kind: 'ready', permission: Notification.permission});
</script>"""

# Three notifications where no service answers: each call succeeds. The page hears each shown
# once the app has taken it in.
UNANSWERED = """<!doctype html><title>chat</title><body>chat<script>""" + REPORT + """
const made = [];
const shown = [];
for (const title of ['one', 'two', 'three']) {
  try {
    const n = new Notification(title, {body: 'b'});
    made.push(n.title);
    shown.push(new Promise((resolve) => { n.onshow = () => resolve(title); }));
  } catch (e) { made.push(String(e)); }
}
Promise.all(shown).then((shown) =>
  report({kind: 'ready', made, shown, permission: Notification.permission}));
</script>"""


class StandIn:
    """The stand-in service, on the bus of `display`, recording to a file of its own."""

    def __init__(self, display, markup=True):
        self.root = Path(tempfile.mkdtemp(prefix="morva-notify-"))
        self.record = self.root / "calls.jsonl"
        env = {"DBUS_SESSION_BUS_ADDRESS": display.bus_address, "PATH": "/usr/bin:/bin"}
        self.proc = subprocess.Popen(
            [SYSTEM_PYTHON, str(HERE / "notification_service.py"), str(self.record)]
            + (["--markup"] if markup else []),
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the stand-in did not start: {line} {self.proc.stderr.read()}")
        self.env = env

    def calls(self, name=None):
        if not self.record.exists():
            return []
        calls = [json.loads(line) for line in self.record.read_text().splitlines()]
        return [c for c in calls if name is None or c["call"] == name]

    def wait_call(self, name, predicate=lambda c: True, timeout=20.0):
        return wait_for(lambda: next((c for c in self.calls(name) if predicate(c)), None),
                        timeout=timeout, what=f"{name}; got {self.calls()}")

    def user(self, method, *args):
        """Plays the user on the desktop: Invoke (id, action) or Dismiss (id)."""
        subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
             "--object-path", "/org/freedesktop/Notifications",
             "--method", f"app.morva.test.User.{method}", *map(str, args)],
            env=self.env, check=True, capture_output=True, timeout=30)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()


def focused(app):
    return app.x("xdotool", "getwindowfocus", check=False).strip()


class Notifications(E2ETestCase):
    display_class = harness.BusDisplay
    pages = {"/chat.html": CHAT}

    def service(self, **kw):
        stand_in = StandIn(self.display, **kw)
        self.addCleanup(stand_in.close)
        return stand_in

    def test_the_chat_notifies_and_a_click_brings_the_window_and_reaches_the_page(self):
        stand_in = self.service()
        app = self.start_app()
        app.wait_window()
        ready = self.server.wait_report(lambda r: r.get("kind") == "ready")
        self.assertEqual(ready["permission"], "granted")

        kept = stand_in.wait_call("Notify", lambda c: c["summary"] == "Ada Lovelace")
        # The service reads markup, so the page's text arrives escaped, and shows as written.
        self.assertEqual(kept["body"], "See you at 5 &lt;3 &amp; bring notes")
        self.assertEqual(kept["app_name"], "Morva")
        self.assertEqual(kept["app_icon"], "app.morva.desktop")
        self.assertEqual(kept["hints"].get("desktop-entry"), "app.morva.desktop")
        self.assertEqual(kept["actions"][0], "default")
        self.assertEqual(kept["replaces_id"], 0)

        # The page closes the other one: the service is told to take it down.
        brief = stand_in.wait_call("Notify", lambda c: c["summary"] == "Short-lived")
        stand_in.wait_call("CloseNotification", lambda c: c["id"] == brief["id"])
        self.assertEqual(self.server.reports.count({"kind": "close", "title": "Short-lived"}), 0)

        # Focus elsewhere, then a click on the notification: the window comes to the front and
        # the page hears the click.
        root = app.x("xdotool", "search", "--maxdepth", "0", "--name", ".*", check=False).split()
        app.x("xdotool", "windowfocus", root[0] if root else "0", check=False)
        wait_for(lambda: focused(app) != app.window, what="the focus to leave the window")
        stand_in.user("Invoke", kept["id"], "default")
        self.server.wait_report(lambda r: r == {"kind": "click", "title": "Ada Lovelace"})
        wait_for(lambda: focused(app) == app.window, what="the window to be focused")
        # The service took it down after the click, as desktops do: the page hears it closed, and
        # nothing is withdrawn twice, as the withdrawal of the page's later notification shows.
        self.server.wait_report(lambda r: r == {"kind": "close", "title": "Ada Lovelace"})
        later = stand_in.wait_call("Notify", lambda c: c["summary"] == "Later")
        stand_in.wait_call("CloseNotification", lambda c: c["id"] == later["id"])
        self.assertEqual([c["id"] for c in stand_in.calls("CloseNotification")],
                         [brief["id"], later["id"]])
        self.assertIsNone(app.proc.poll())

    def test_a_plain_text_service_gets_the_text_as_written(self):
        stand_in = self.service(markup=False)
        app = self.start_app()
        app.wait_window()
        kept = stand_in.wait_call("Notify", lambda c: c["summary"] == "Ada Lovelace")
        self.assertEqual(kept["body"], "See you at 5 <3 & bring notes")
        # Dismissed on the desktop, the page hears it closed.
        stand_in.user("Dismiss", kept["id"])
        self.server.wait_report(lambda r: r == {"kind": "close", "title": "Ada Lovelace"})
        self.assertIsNone(app.proc.poll())

    def test_quitting_takes_the_notifications_still_on_show_off_the_desktop(self):
        stand_in = self.service()
        app = self.start_app()
        app.wait_window()
        kept = stand_in.wait_call("Notify", lambda c: c["summary"] == "Ada Lovelace")
        brief = stand_in.wait_call("Notify", lambda c: c["summary"] == "Short-lived")
        stand_in.wait_call("CloseNotification", lambda c: c["id"] == brief["id"])
        app.proc.terminate()
        self.assertEqual(app.wait_exit(), 0)
        stand_in.wait_call("CloseNotification", lambda c: c["id"] == kept["id"])
        self.assertEqual(len(stand_in.calls("CloseNotification")), 2)

    def test_with_no_service_the_page_carries_on_and_one_line_says_why(self):
        check_unanswered(self, bus=True)


def check_unanswered(test, bus=False):
    test.server.pages["/chat.html"] = UNANSWERED
    app = test.start_app()
    app.wait_window()
    ready = test.server.wait_report(lambda r: r.get("kind") == "ready")
    test.assertEqual(ready, {"kind": "ready", "made": ["one", "two", "three"],
                             "shown": ["one", "two", "three"], "permission": "granted"})
    test.assertIsNone(app.proc.poll())
    test.assertEqual(other_windows(app), [])
    if bus:
        # The bus brings the missing service's answers; Quit, asked for over the same bus now,
        # comes after them. Without a bus the app knew at once.
        app.activate_action("quit")
        test.assertEqual(app.wait_exit(), 0)
    lines = [l for l in app.stderr().splitlines() if "notification" in l.lower()]
    test.assertEqual(len(lines), 1, lines)
    test.assertIn("notifications are not shown", lines[0])


class NoSessionBus(E2ETestCase):
    """A session without a bus at all: nothing to show notifications on."""

    def test_the_page_carries_on_and_one_line_says_why(self):
        check_unanswered(self)


class AnotherOrigin(E2ETestCase):
    """A page of another origin than the chat's is asked whether it may notify."""

    def test_another_origin_is_asked_and_denied_by_default(self):
        other_origin = f"http://localhost:{CHAT_PORT}"
        self.server.pages["/chat.html"] = (
            f"<!doctype html><script>location.href = '{other_origin}/ask.html';</script>")
        self.server.pages["/ask.html"] = (
            "<!doctype html><body style='margin:0;height:100vh'>ask<script>" + REPORT + """
            report({kind: 'load', before: Notification.permission});
            document.addEventListener('click', async () => {
              report({kind: 'asked', answer: await Notification.requestPermission()});
            });</script>""")
        app = self.start_app()
        app.wait_window()
        load = self.server.wait_report(lambda r: r.get("kind") == "load")
        self.assertEqual(load["before"], "default")
        title = f"Allow {other_origin} to use desktop notifications?"
        dialog = click_until(
            app, lambda: next(iter(other_windows(app)), None), "the question")
        self.assertEqual(wait_other_window(app, title), dialog)
        keys_to(app, dialog, "Escape")
        answer = self.server.wait_report(lambda r: r.get("kind") == "asked")
        self.assertEqual(answer["answer"], "denied")


if __name__ == "__main__":
    unittest.main()
