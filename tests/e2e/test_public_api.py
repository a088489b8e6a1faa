"""The public API's app, path, event, image and resources namespaces, called from inside real
pages: a page of the app's own origin gets answers, the hosted chat page only refusals."""

import shutil
import tempfile
import unittest
from pathlib import Path

from harness import CHAT_PORT, E2ETestCase
from web_view_tools import Drag

SUITE = (Path(__file__).parent / "webroot" / "api_suite.js").read_text()
REMOTE_PAGE = """<!doctype html><title>chat</title><body>chat<script src="/api_suite.js"></script>"""
ACL = "Command {} not allowed by ACL"
IDENTIFIER = "app.morva.desktop"


class ApiChecks:
    def run_suite(self):
        app = self.start_app()
        app.wait_window()
        results = self.server.wait_report(lambda r: r.get("kind") == "api", timeout=60)["results"]
        self.assertNotIn("exception", results)
        return app, results


class LocalPage(ApiChecks, E2ETestCase):
    """A page of the app's own origin."""

    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/api.html"}

    def test_each_namespace_answers_a_page_of_the_apps_own_origin(self):
        app, r = self.run_suite()
        self.assertEqual(r["origin"], "morva://localhost")
        self.assertEqual(r["app"], {
            "name": {"ok": "Morva"}, "version": {"ok": "0.1.0"}, "bundleType": {"ok": "app"},
            "identifier": {"ok": IDENTIFIER}, "morvaVersion": {"ok": "0.1.0"},
            "multipleWindows": {"ok": True}})

        data_home = app.home / "data"  # the harness's XDG_DATA_HOME
        self.assertEqual(r["path"], {
            "sep": "/", "delimiter": ":",
            "join": {"ok": "/usr/local/share/morva"},
            "normalize": {"ok": "../c/"},
            "basename": {"ok": "page"},
            "appData": {"ok": f"{data_home}/{IDENTIFIER}"},
            "underAppData": {"ok": f"{data_home}/{IDENTIFIER}/db/main.sqlite"},
            "climbing": {"err": "the path `../../x` leads out of the directory"}})

        self.assertEqual(r["listen"], {"any": "function", "mine": "function"})
        for call in ("emit", "emitTo", "emitToOther"):
            self.assertEqual(r[call], {"ok": None}, call)
        self.assertEqual(r["badEvent"], {"err": "Event name must include only alphanumeric "
                                         "characters, `-`, `/`, `:` and `_`, and may not be empty"})
        # Everyone's listener hears all three; the window's own not the one sent elsewhere; and
        # neither anything after unlisten.
        self.assertEqual(r["heard"]["any"], [{"event": "api-test", "payload": {"n": 1}},
                                             {"event": "api-test", "payload": 2},
                                             {"event": "api-test", "payload": 3}])
        self.assertEqual(r["heard"]["mine"], [{"event": "api-test", "payload": {"n": 1}},
                                              {"event": "api-test", "payload": 2}])

        image = r["image"]
        self.assertIsNone(image["new"])
        self.assertEqual(image["size"], {"ok": {"width": 2, "height": 1}})
        self.assertEqual(image["rgba"], {"ok": [1, 2, 3, 4, 5, 6, 7, 8]})
        self.assertEqual(image["close"], {"ok": None})
        self.assertRegex(image["afterClose"]["err"], r"^resource id \d+ is not valid$")
        self.assertIsNone(image["png"])
        self.assertEqual(image["pngSize"], {"ok": {"width": 2, "height": 3}})
        self.assertEqual(image["pngPixels"], {"ok": [255, 0, 0, 255, 0, 255, 0, 128]})
        self.assertRegex(image["badBytes"]["err"], r"^the image could not be decoded: ")
        self.assertEqual(image["tooWide"], {"err": "the image is 20000 × 1 pixels; at most 16384 "
                                                   "on each side are allowed"})
        self.assertEqual(image["badSizes"], {"err": "an RGBA image of 1 × 1 pixels has 4 bytes, not 3"})
        self.assertEqual(r["closeUnknown"], {"err": "resource id 999999 is not valid"})

        self.assertEqual(len(r["every"]), 28)
        for command, answer in r["every"].items():
            self.assertNotRegex(answer.get("err", ""), "not found|not allowed", command)


class CloseRequest(E2ETestCase):
    """A page of the app's own origin that listens to the window's close request."""

    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/close.html"}

    def test_the_listening_page_decides_when_its_window_closes(self):
        app = self.start_app()
        app.wait_window()
        ready = self.server.wait_report(lambda r: r.get("kind") == "close-ready")
        self.assertNotIn("err", ready)

        app.close_window()
        first = self.server.wait_report(lambda r: r.get("kind") == "close-requested")
        self.assertEqual(first, {"kind": "close-requested", "asked": 1,
                                 "event": "morva://close-requested"})
        # The page said no: the window stays, as a call the page makes after its handler is
        # over finds.
        still = self.server.wait_report(lambda r: r.get("kind") == "still-open")
        self.assertEqual(still["answer"], "ok")
        self.assertIsNone(app.proc.poll())
        self.assertEqual(app.top_level_windows(), [app.window])

        app.close_window()
        self.server.wait_report(lambda r: r.get("kind") == "close-requested" and r["asked"] == 2)
        self.assertEqual(app.wait_exit(), 0)


class DragEvents(E2ETestCase):
    """Files dragged over the window reach a listening page of the app's own origin."""

    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/drag.html"}

    def test_a_listening_page_hears_the_drag_with_its_paths(self):
        folder = Path(tempfile.mkdtemp(prefix="morva-e2e-drag-"))
        self.addCleanup(shutil.rmtree, folder, True)
        files = [folder / "a b.txt", folder / "c.txt"]
        for f in files:
            f.write_text("dragged")
        app = self.start_app()
        app.wait_window()
        ready = self.server.wait_report(lambda r: r.get("kind") == "drag-ready")
        self.assertNotIn("err", ready)
        left, top = app.position()
        drag = Drag.of_files(self.display.name, files)
        try:
            drag.enter(app.window)
            for step in range(5):
                drag.move(left + 300 + 20 * step, top + 300)
            self.assertEqual(drag.drop(), (True, drag.copy))
        finally:
            drag.close()
        dropped = self.server.wait_report(
            lambda r: r.get("kind") == "drag" and r["drag"]["type"] == "drop")["drag"]
        self.assertEqual(dropped["paths"], [str(f) for f in files])
        self.assertEqual(set(dropped["position"]), {"x", "y"})
        heard = sorted((r for r in self.server.reports if r.get("kind") == "drag"),
                       key=lambda r: r["order"])
        types = [r["drag"]["type"] for r in heard]
        self.assertEqual(types[0], "enter")
        self.assertIn("over", types)


class RemotePage(ApiChecks, E2ETestCase):
    """The stand-in hosted chat page: the same calls, each refused by the permission table."""

    pages = {"/chat.html": REMOTE_PAGE, "/api_suite.js": SUITE}

    def test_every_call_from_the_hosted_chat_page_is_refused(self):
        _, r = self.run_suite()
        self.assertEqual(r["origin"], f"http://127.0.0.1:{CHAT_PORT}")
        refused = lambda cmd: {"err": ACL.format(cmd)}
        self.assertEqual(r["app"]["name"], refused("plugin:app|name"))
        self.assertEqual(r["app"]["version"], refused("plugin:app|version"))
        self.assertEqual(r["path"]["join"], refused("plugin:path|join"))
        self.assertEqual(r["path"]["appData"], refused("plugin:path|resolve_directory"))
        # The separators are page script, not commands.
        self.assertEqual((r["path"]["sep"], r["path"]["delimiter"]), ("/", ":"))
        self.assertEqual(r["listen"]["err"], ACL.format("plugin:event|listen"))
        self.assertEqual(r["emit"], refused("plugin:event|emit"))
        self.assertEqual(r["emitTo"], refused("plugin:event|emit_to"))
        self.assertEqual(r["heard"], {"any": [], "mine": []})
        self.assertEqual(r["image"]["new"], ACL.format("plugin:image|new"))
        self.assertEqual(r["image"]["png"], ACL.format("plugin:image|from_bytes"))
        self.assertEqual(r["closeUnknown"], refused("plugin:resources|close"))
        self.assertEqual(len(r["every"]), 28)
        for command, answer in r["every"].items():
            self.assertEqual(answer, refused(command), command)


if __name__ == "__main__":
    unittest.main()
