"""Calls, honestly: Morva learns at start-up whether the engine offers pages peer connections
(Debian's WebKitGTK is built without WebRTC), and says on standard error when the chat cannot
place calls. A page's own RTCPeerConnection does not fool it."""

import unittest

from harness import E2ETestCase, wait_for

# The page reports what the engine gave it, then puts a stand-in of its own in place, as a page
# might with a polyfill.
PAGE = """<!doctype html><title>chat</title><script>
const offered = typeof RTCPeerConnection;
window.RTCPeerConnection = function RTCPeerConnection() {};
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'engine', offered})});
</script>"""

NOTICE = "calls cannot be placed"


class Calls(E2ETestCase):
    pages = {"/chat.html": PAGE}

    def test_the_engines_lack_of_peer_connections_is_said_once_the_page_has_loaded(self):
        app = self.start_app()
        app.wait_window()
        offered = self.server.wait_report(lambda r: r.get("kind") == "engine")["offered"]
        if offered == "function":
            self.skipTest("this engine offers peer connections: there is nothing to say")
        self.assertEqual(offered, "undefined")
        wait_for(lambda: NOTICE in app.stderr(), timeout=20, what="the note about calls")
        self.assertEqual(app.stderr().count(NOTICE), 1, app.stderr())
        self.assertIn("WebRTC", app.stderr())
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
