"""Started without the chat server (no network yet), the window keeps its loading screen and
moves on to the chat page by itself once the server can be reached."""

import time
import unittest

from harness import CHAT_URL, ChatServer, E2ETestCase

CHAT = """<!doctype html><title>chat</title><body>chat<script>
fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'load', href: location.href, length: history.length})});
</script>"""


class ComingBackOnline(E2ETestCase):
    pages = {"/chat.html": CHAT}

    def test_the_chat_page_loads_once_its_server_comes_up(self):
        self.server.close()
        app = self.start_app()
        app.wait_window()
        time.sleep(5)  # the server is down for the first tries
        self.assertIsNone(app.proc.poll())
        self.server = ChatServer(pages=self.pages)
        self.addCleanup(self.server.close)
        started = time.monotonic()
        # Pauses grow 2 s, 4 s, 8 s …: the next try comes well within a minute.
        report = self.server.wait_report(lambda r: r.get("kind") == "load", timeout=60)
        print(f"chat page loaded {time.monotonic() - started:.1f} s after its server came up")
        self.assertEqual((report["href"], report["length"]), (CHAT_URL, 1))


if __name__ == "__main__":
    unittest.main()
