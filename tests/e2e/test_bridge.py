"""The command bridge, routing and the permission gate, seen from inside real pages."""

import re
import sys
import unittest
from pathlib import Path

from harness import CHAT_PORT, E2ETestCase

SUITE = (Path(__file__).parent / "webroot" / "suite.js").read_text()
REMOTE_PAGE = """<!doctype html><title>chat</title><body>chat<script src="/suite.js"></script>"""

GREETING = "Hello, Ada! You've been greeted from C++!"
ACL = "Command {} not allowed by ACL"
NAMESPACES = sorted(["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray",
                     "webview", "webviewWindow", "window"])


class BridgeChecks:
    """What holds for every page, whatever its origin."""

    def run_suite(self):
        app = self.start_app()
        app.wait_window()
        results = self.server.wait_report(lambda r: r.get("kind") == "suite", timeout=60)["results"]
        self.assertNotIn("exception", results)
        return app, results

    def check_common(self, results):
        g = results["globals"]
        self.assertEqual((g["bridge"], g["api"], g["flag"], g["coreInvoke"]),
                         ("object", "object", True, "function"))
        self.assertTrue(set(NAMESPACES) <= set(g["namespaces"]), g["namespaces"])
        self.assertEqual(results["metadata"], {"currentWindow": {"label": "main"},
                                               "currentWebview": {"label": "main"}})
        self.assertEqual(results["readonly"], {k: True for k in results["readonly"]})
        self.assertTrue(results["pluginsWritable"])
        self.assertEqual(results["wrongKey"], "pending")
        self.assertEqual(results["missingKey"], {"status": 500, "outcome": None,
                                                 "text": "missing Morva-Invoke-Key header"})
        self.assertEqual(results["windowClose"], {"err": ACL.format("plugin:window|close")})
        # After one forced scheme failure, later calls go by message and the scheme is not tried.
        self.assertEqual(results["schemeCallsAfterFailure"], 1)
        for path in ("burstScheme", "burstMessage"):
            b = results[path]
            # A figure for the record, not a check: timing is the benchmarks' business.
            print(f"{self.id()}: 1000 concurrent calls by {path[5:].lower()} in {b['ms']:.0f} ms "
                  f"({1000 / max(b['ms'], 1) * 1000:.0f} round trips/s)", file=sys.stderr)

    def check_burst(self, results, own, refusals):
        for path in ("burstScheme", "burstMessage"):
            b = results[path]
            self.assertEqual((b["own"], b["refused"], b["refusals"]),
                             (own, 1000 - own, refusals), path)


class LocalPage(BridgeChecks, E2ETestCase):
    """A page of the app's own origin (the test web root's start page)."""

    binary_name = "morva_e2e_local"

    def test_calls_from_the_apps_own_page(self):
        app, r = self.run_suite()
        self.assertEqual(r["origin"], "morva://localhost")
        self.check_common(r)
        self.assertEqual(r["greetBridge"], {"ok": GREETING})
        self.assertEqual(r["greetCore"], r["greetBridge"])
        self.assertEqual(r["greetNoArgs"], {
            "err": "invalid args `name` for command `greet`: command greet missing required key name"})
        self.assertEqual(r["unknown"], {"err": "Command nope not found"})
        self.assertEqual(r["overlap"], [{"ok": "Hello, one! You've been greeted from C++!"},
                                        {"ok": "Hello, two! You've been greeted from C++!"}])
        self.assertEqual(r["longReply"], "intact")
        self.check_burst(r, own=1000, refusals=[])
        self.assertEqual(r["afterFailure"], {"ok": "Hello, later! You've been greeted from C++!"})
        # The dropped call was reported, naming neither key.
        err = app.stderr()
        self.assertRegex(err, r"invoke key")
        self.assertNotIn("WRONGKEYwrongkey0000", err)
        for line in err.splitlines():
            if "invoke key" in line:
                self.assertIsNone(re.search(r"[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}", line),
                                  f"a key-like token in {line!r}")


class RemotePage(BridgeChecks, E2ETestCase):
    """The stand-in hosted chat page: same scripts, every command refused."""

    pages = {"/chat.html": REMOTE_PAGE, "/suite.js": SUITE}

    def test_calls_from_the_hosted_chat_page(self):
        _, r = self.run_suite()
        self.assertEqual(r["origin"], f"http://127.0.0.1:{CHAT_PORT}")
        self.check_common(r)
        self.assertEqual(r["greetBridge"], {"err": ACL.format("greet")})
        self.assertEqual(r["greetCore"], r["greetBridge"])
        self.assertEqual(r["unknown"], {"err": ACL.format("nope")})
        self.assertEqual(r["openUrl"], {"err": ACL.format("plugin:opener|open_url")})
        self.assertEqual(r["afterFailure"], {"err": ACL.format("greet")})
        self.check_burst(r, own=0, refusals=[ACL.format("greet")])


if __name__ == "__main__":
    unittest.main()
