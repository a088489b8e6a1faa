"""The invoke key stays inside the bridge's transport, whatever page code replaces after load."""

import re
import unittest
from pathlib import Path

from harness import CHAT_PORT, E2ETestCase

KEYGUARD = (Path(__file__).parent / "webroot" / "keyguard.js").read_text()
REMOTE_PAGE = """<!doctype html><title>chat</title><body>chat<script src="/keyguard.js"></script>"""

GREETING = "Hello, Ada! You've been greeted from C++!"
REFUSAL = "Command greet not allowed by ACL"
# A key as the host makes it: 20 characters of the Z85 alphabet.
KEY_LIKE = re.compile(r"[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}")


class KeyChecks:
    maxDiff = None

    def run_probe(self):
        app = self.start_app()
        app.wait_window()
        r = self.server.wait_report(lambda r: r.get("kind") == "keyguard", timeout=60)["results"]
        self.assertNotIn("exception", r)
        return r

    def check(self, r, origin, answer):
        self.assertEqual(r["origin"], origin)
        # Every recorder sat in the path of the page's own use of what it replaced, so a
        # transport that used any of them would have been seen.
        self.assertEqual([label for label in r["labels"] if not r["counts"].get(label)], [])
        self.assertIn("probe-marker", r["texts"])
        # The page also managed to put a message handler of its own where window.webkit's
        # handlers are looked up.
        self.assertTrue(r["planted"])
        # No receiver or argument held the key: not under its header name, not in the message
        # field, not on its own.
        named = lambda t: "morva-invoke-key" in t.lower() or "__MORVA_INVOKE_KEY__" in t
        self.assertEqual([t for t in r["texts"] if named(t) or KEY_LIKE.fullmatch(t)], [])
        self.assertEqual([n for n in r["names"] if named(n)], [])
        # The calls still work by the scheme, and by message once a policy has closed it.
        self.assertEqual(r["scheme"], [answer] * 2)
        self.assertEqual(r["message"], [answer] * 3)
        self.assertEqual(r["blockedSchemeCalls"], 1)


class LocalPage(KeyChecks, E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/keyguard.html"}

    def test_a_page_of_the_apps_own_origin_sees_no_key(self):
        self.check(self.run_probe(), "morva://localhost", {"ok": GREETING})


class RemotePage(KeyChecks, E2ETestCase):
    pages = {"/chat.html": REMOTE_PAGE, "/keyguard.js": KEYGUARD}

    def test_the_hosted_chat_page_sees_no_key(self):
        self.check(self.run_probe(), f"http://127.0.0.1:{CHAT_PORT}", {"err": REFUSAL})


if __name__ == "__main__":
    unittest.main()
