"""Large object replies reach the page intact by both bridge paths; on the message path they go
through JSON.parse rather than as a script literal."""

import unittest

from harness import E2ETestCase


class LargeObjectReplies(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/bigreply.html"}

    def test_an_object_reply_over_ten_thousand_characters_arrives_intact(self):
        app = self.start_app()
        app.wait_window()
        r = self.server.wait_report(lambda r: r.get("kind") == "bigreply", timeout=60)["results"]
        self.assertGreater(r["size"], 10240)
        self.assertEqual((r["scheme"], r["message"], r["messageAgain"]),
                         ("intact", "intact", "intact"))


if __name__ == "__main__":
    unittest.main()
