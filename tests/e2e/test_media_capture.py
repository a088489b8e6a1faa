"""Camera and microphone: the chat gets them without a question, any other origin asks the
user, modal over the window, and gets what the user answers."""

import unittest

from harness import CHAT_PORT, E2ETestCase, wait_for
from web_view_tools import (REPORT, SilentMicrophone, click_in, is_modal_over, keys_to,
                            other_windows, wait_other_window)

MICROPHONE = """<!doctype html><title>chat</title><body>chat<script>""" + REPORT + """
(async () => {
  const out = {kind: 'microphone', origin: location.origin};
  out.state = (await navigator.permissions.query({name: 'microphone'})).state;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    out.tracks = stream.getTracks().map((t) => t.kind);
  } catch (e) {
    out.error = e.name;
  }
  report(out);
})();
</script>"""


class Microphone(E2ETestCase):
    """Capture with a real (silent) input, so that WebKit gets as far as asking for permission."""

    def start_with_microphone(self):
        mic = SilentMicrophone()
        self.addCleanup(mic.close)
        app = self.start_app(home=mic.home)
        app.wait_window()
        return app, mic

    def test_the_chat_gets_the_microphone_without_being_asked(self):
        self.server.pages["/chat.html"] = MICROPHONE
        app, _ = self.start_with_microphone()
        got = self.server.wait_report(lambda r: r.get("kind") == "microphone")
        self.assertEqual(got, {"kind": "microphone", "origin": f"http://127.0.0.1:{CHAT_PORT}",
                               "state": "granted", "tracks": ["audio"]})
        self.assertEqual(other_windows(app), [])

    def test_another_origin_is_asked_and_gets_what_the_user_answers(self):
        other_origin = f"http://localhost:{CHAT_PORT}"
        self.server.pages["/chat.html"] = (
            f"<!doctype html><script>location.href = '{other_origin}/mic.html';</script>")
        self.server.pages["/mic.html"] = MICROPHONE
        title = f"Allow {other_origin} to use your microphone?"

        def press_escape(app, dialog):
            keys_to(app, dialog, "Escape")

        def click_allow(app, dialog):
            # Deny and Allow share the bottom row; Allow is on the right.
            info = app.x("xwininfo", "-id", dialog)
            width = int(info.split("Width:")[1].split()[0])
            height = int(info.split("Height:")[1].split()[0])
            click_in(app, dialog, width * 3 // 4, height - 15)

        cases = [
            ("Escape denies", press_escape, {"error": "NotAllowedError"}),
            ("Allow grants", click_allow, {"tracks": ["audio"]}),
        ]
        for name, answer, outcome in cases:
            with self.subTest(name):
                self.server.reports.clear()
                app, mic = self.start_with_microphone()
                dialog = wait_other_window(app, title)
                self.assertTrue(is_modal_over(app, dialog, app.window))
                answer(app, dialog)
                got = self.server.wait_report(lambda r: r.get("kind") == "microphone")
                self.assertEqual(got["origin"], other_origin)
                self.assertEqual(got["state"], "prompt")
                self.assertEqual({k: got[k] for k in outcome if k in got}, outcome)
                wait_for(lambda: other_windows(app) == [], timeout=10, what="the prompt to go")
                app.close()
                mic.close()


if __name__ == "__main__":
    unittest.main()
