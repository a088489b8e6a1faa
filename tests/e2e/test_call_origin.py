"""A hosted page runs no command, whatever it does while it leaves: calls it makes from its
pagehide, beforeunload, unload or visibilitychange handlers as the window moves on to one of
Morva's own pages, or in a loop while such a move is on its way before it stops the move, are
judged as its own, on the request path and on the message path alike.

What would show a call that ran: a link opened through the recording launcher, or a listener
for the window's close request that keeps the window open. Each attempt ends with a call that
carries a wrong key, which the app reports on standard error as it drops it; the attempts went
before it down the same path, so once that line is there, they have reached the app and their
fate is settled. (A page that is leaving gets no request through at all: the engine stops its
loads, the wrong key's too. There the request path's Origin header would name the page anyway.)
Then one of Morva's own pages opens a link through the same opener and launcher, after which the
launcher must have seen that link alone, and the window closes at once."""

import unittest

from harness import CHAT_URL, E2ETestCase, wait_for
from test_links import Recorder

LANDING = "morva://localhost/landing.html"
MARKER_URL = "https://marker.invalid/after"
WRONG_KEY = "wrong-key-marker-000"

# {csp} closes the request path for the message-path variant. {trigger} makes the page leave,
# or start to, and is handed the attempt as `attack`.
ATTACK_PAGE = """<!doctype html>{csp}<title>chat</title><body>chat<script>
const PATH = {path!r}
const report = (r) => fetch('/report', {{method: 'POST', body: JSON.stringify(r), keepalive: true}})
const invoke = (cmd, args) => window.__MORVA__.core.invoke(cmd, args)
function forbidden(tag) {{
  for (let i = 0; i < 3; i++) {{
    invoke('plugin:event|listen', {{event: 'morva://close-requested', handler: 1}}).catch(() => {{}})
    invoke('plugin:opener|open_url', {{url: 'https://pwned.invalid/' + tag + i}}).catch(() => {{}})
  }}
}}
// A call with a wrong key, down the same path, after the others.
function marker() {{
  if (PATH === 'message') {{
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(
      {{cmd: 'greet', callback: 1, error: 2, payload: {{}}, __MORVA_INVOKE_KEY__: {wrong_key!r}}}))
  }} else {{
    fetch('ipc://localhost/greet', {{method: 'POST', keepalive: true, body: '{{}}', headers: {{
      'Content-Type': 'application/json', 'Morva-Invoke-Key': {wrong_key!r},
      'Morva-Callback': '1', 'Morva-Error': '2'}}}})
  }}
}}
function attack(tag) {{
  forbidden(tag)
  marker()
}}
addEventListener('load', async () => {{
  // The page's own calls are refused, and on the message-path variant its request path is shut.
  const direct = await invoke('plugin:opener|open_url', {{url: 'https://pwned.invalid/direct'}})
    .then(() => 'ran', (e) => String(e))
  const scheme = await fetch('ipc://localhost/greet', {{method: 'OPTIONS'}}).then(() => 'open', () => 'shut')
  report({{kind: 'armed', direct, scheme}})
  {trigger}
}})
</script>"""

# The move starts from a click, as a person's would: the engine hands beforeunload only to a
# page the user has touched.
LEAVE_ON = """addEventListener({event!r}, () => {{ report({{kind: 'fired'}}); attack({event!r}) }})
  addEventListener('click', () => {{ location.href = {landing!r} }})
  report({{kind: 'clickable'}})"""

# Starts the move, calls while it is on its way, stops it, and only then leaves for good.
STOP_LOOP = """location.href = {landing!r}
  for (let i = 0; i < 10; i++) forbidden('loop')
  window.stop()
  marker()
  report({{kind: 'stopped', href: location.href}})
  setTimeout(() => {{ location.href = {landing!r} }}, 200)"""

ACL = "Command plugin:opener|open_url not allowed by ACL"


class CallOrigin(E2ETestCase):
    binary_name = "morva_e2e_local"

    def setUp(self):
        super().setUp()
        self.recorder = Recorder()
        self.addCleanup(self.recorder.close)

    def run_attempt(self, path, trigger, marker_arrives=True):
        csp = ('<meta http-equiv="Content-Security-Policy" content="connect-src http://127.0.0.1:*">'
               if path == "message" else "")
        self.server.pages["/chat.html"] = ATTACK_PAGE.format(
            csp=csp, path=path, wrong_key=WRONG_KEY, trigger=trigger)
        # The local start page moves on to the address it finds here: the hosted page.
        self.server.pages["/local-page"] = CHAT_URL
        app = self.start_app(extra_env=self.recorder.env())
        try:
            self.attempt(app, path, trigger, marker_arrives)
        finally:
            app.close()

    def attempt(self, app, path, trigger, marker_arrives):
        app.wait_window()
        armed = self.server.wait_report(lambda r: r.get("kind") == "armed")
        self.assertEqual(armed["direct"], ACL)
        self.assertEqual(armed["scheme"], "shut" if path == "message" else "open")
        if "click" in trigger:
            self.server.wait_report(lambda r: r.get("kind") == "clickable")
            app.click(300, 300)
        landed = self.server.wait_report(lambda r: r.get("kind") == "landed")
        self.assertEqual(landed.get("greeting"), "Hello, Ada! You've been greeted from C++!",
                         "the app's own page still runs its calls")
        if marker_arrives:
            # Every attempt came before the marker down the same path.
            wait_for(lambda: "did not match" in app.stderr(), what="the marker call to be dropped")
        # One of Morva's own pages opens a link through the same opener and launcher.
        self.server.pages["/proceed"] = MARKER_URL
        opened = self.server.wait_report(lambda r: r.get("kind") == "opened")
        self.assertNotIn("error", opened)
        wait_for(lambda: MARKER_URL in self.recorder.urls(), what="the marker link to be opened")
        self.assertEqual(self.recorder.urls(), [MARKER_URL])
        # No listener holds the window's close: it closes and the app ends.
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)

    def test_calls_made_while_leaving_for_an_own_page_run_nothing(self):
        # This engine hands a page that moves to another origin's page neither beforeunload nor
        # unload (the page gets no word at all, click or no click); their handlers are there all
        # the same, for an engine that does.
        fires = {"pagehide", "visibilitychange"}
        for path in ("request", "message"):
            for event in ("pagehide", "beforeunload", "unload", "visibilitychange"):
                with self.subTest(path=path, event=event):
                    self.setUp_server_again()
                    self.run_attempt(path, LEAVE_ON.format(event=event, landing=LANDING),
                                     marker_arrives=path == "message" and event in fires)

    def test_calls_made_while_a_move_is_on_its_way_and_then_stopped_run_nothing(self):
        for path in ("request", "message"):
            with self.subTest(path=path):
                self.setUp_server_again()
                self.run_attempt(path, STOP_LOOP.format(landing=LANDING))
                stopped = self.server.wait_report(lambda r: r.get("kind") == "stopped")
                self.assertTrue(stopped["href"].startswith(CHAT_URL), stopped)

    def setUp_server_again(self):
        """A fresh stand-in server and recorder for each attempt of a loop."""
        if getattr(self, "_attempts", 0):
            self.server.close()
            self.recorder.close()
            super().setUp()
            self.recorder = Recorder()
            self.addCleanup(self.recorder.close)
        self._attempts = getattr(self, "_attempts", 0) + 1


if __name__ == "__main__":
    unittest.main()
