"""The window, webview and menu namespaces from the app's own page: what the window says of
itself, menus built and read back, made the menu bar and popped up, and the drag region; and the
same calls refused from the hosted chat page."""

import json
import subprocess
import unittest
from pathlib import Path

from harness import E2ETestCase, WaylandDisplay, wait_for

CALLS = (Path(__file__).parent / "webroot" / "calls.js").read_text()
ACL = "Command {} not allowed by ACL"

MAIN_CALLS = [
    ("innerSize", "plugin:window|inner_size", {}),
    ("outerSize", "plugin:window|outer_size", {}),
    ("innerPosition", "plugin:window|inner_position", {}),
    ("outerPosition", "plugin:window|outer_position", {}),
    ("scale", "plugin:window|scale_factor", {}),
    ("title", "plugin:window|title", {}),
    ("visible", "plugin:window|is_visible", {}),
    ("resizable", "plugin:window|is_resizable", {}),
    ("theme", "plugin:window|theme", {}),
    ("monitors", "plugin:window|available_monitors", {}),
    ("primary", "plugin:window|primary_monitor", {}),
    ("current", "plugin:window|current_monitor", {}),
    ("cursor", "plugin:window|cursor_position", {}),
    ("unknownLabel", "plugin:window|title", {"label": "elsewhere"}),
    ("webviews", "plugin:webview|get_all_webviews", {}),
    ("webviewSize", "plugin:webview|webview_size", {}),
    ("webviewPosition", "plugin:webview|webview_position", {}),
    ("menu", "plugin:menu|new", {"kind": "MenuItem", "options": {"id": "x", "text": "X"}}),
]


def plan(calls, scenario=None):
    return json.dumps({"calls": [{"name": n, "cmd": c, "args": a} for n, c, a in calls],
                       "scenario": scenario})


def menus_shown(app):
    """How many menus (popovers, each a small window of its own) are on the screen."""
    return len(app.top_level_windows()) - 1


class OwnPage(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/calls.html", "/plan.json": plan(MAIN_CALLS, "menus")}

    def test_the_window_describes_itself_in_device_pixels(self):
        app = self.start_app()
        app.wait_window()
        # Where the test puts the pointer, the window says it is.
        app.x("xdotool", "mousemove", "123", "234")
        r = self.server.wait_report(lambda r: r.get("kind") == "calls", timeout=60)["results"]
        self.assertEqual(r["innerSize"], {"ok": {"width": 1200, "height": 820}})
        self.assertEqual(r["webviewSize"], r["innerSize"])
        self.assertEqual(r["scale"], {"ok": 1})
        self.assertEqual(r["title"], {"ok": "Morva"})
        self.assertEqual((r["visible"], r["resizable"]), ({"ok": True}, {"ok": True}))
        self.assertIn(r["theme"]["ok"], ("light", "dark"))
        self.assertEqual(r["unknownLabel"], {"err": 'no window is labelled "elsewhere"'})
        self.assertEqual(r["webviews"], {"ok": [{"label": "main", "windowLabel": "main"}]})

        # The X server agrees on the frame; the page sits below the menu bar.
        width, height = app.geometry()
        x, y = app.position()
        self.assertEqual(r["outerSize"], {"ok": {"width": width, "height": height}})
        self.assertEqual(r["outerPosition"], {"ok": {"x": x, "y": y}})
        bar = height - 820
        self.assertEqual(r["webviewPosition"], {"ok": {"x": 0, "y": bar}})
        self.assertEqual(r["innerPosition"], {"ok": {"x": x, "y": y + bar}})

        screen = {"name": r["primary"]["ok"]["name"], "position": {"x": 0, "y": 0},
                  "size": {"width": 1600, "height": 1000},
                  "workArea": {"position": {"x": 0, "y": 0}, "size": {"width": 1600, "height": 1000}},
                  "scaleFactor": 1}
        self.assertEqual(r["monitors"], {"ok": [screen]})
        self.assertEqual(r["primary"], {"ok": screen})
        self.assertEqual(r["current"], {"ok": screen})
        self.assertEqual(r["cursor"], {"ok": {"x": 123, "y": 234}})
        self.assertEqual(r["menu"]["ok"]["kind"], "MenuItem")

    def test_a_page_built_menu_reads_back_becomes_the_bar_and_pops_up(self):
        app = self.start_app()
        app.wait_window()
        built = self.server.wait_report(lambda r: r.get("kind") == "menu-built", timeout=60)
        self.assertEqual([s["id"] for s in built["subs"]], ["tools"])
        self.assertEqual([(i["kind"], i["id"]) for i in built["items"]],
                         [("MenuItem", "shout"), ("Check", "mark")])
        self.assertEqual(built["texts"], ["Shout", "Mark"])
        self.assertTrue(built["checked"])
        self.assertIsNone(built["previous"])

        # The popup shows over the page, and Escape takes it away.
        shown = self.server.wait_report(lambda r: r.get("kind") == "popup")
        self.assertEqual(shown["result"], {"ok": None})
        wait_for(lambda: menus_shown(app) == 1, what="the popup menu")
        app.x("xdotool", "key", "Escape")
        wait_for(lambda: menus_shown(app) == 0, what="the popup menu to go")

        # Shown again, its first item is chosen from the keyboard and reports its id.
        app.key("p")
        wait_for(lambda: menus_shown(app) == 1, what="the popup menu again")
        app.x("xdotool", "key", "Return")
        self.server.wait_report(lambda r: r.get("kind") == "menu-item" and r["id"] == "first")
        wait_for(lambda: menus_shown(app) == 0, what="the chosen popup menu to go")

        # The bar is the page's now: its item's shortcut reaches the page's handler...
        app.key("ctrl+shift+y")
        self.server.wait_report(lambda r: r.get("kind") == "menu-item" and r["id"] == "shout")
        # ...and the bar's one menu, Tools, opens where the application menu was, its first
        # item ready to be chosen.
        app.click(20, 12)
        wait_for(lambda: menus_shown(app) == 1, what="the Tools menu")
        app.x("xdotool", "key", "Return")
        wait_for(lambda: sum(1 for r in self.server.reports
                             if r.get("kind") == "menu-item" and r["id"] == "shout") == 2,
                 what="the Tools menu's first item to be chosen")
        # The default bar's shortcuts went with it: Ctrl+Q no longer quits. The page's shortcut
        # pressed after it still finds the window.
        app.key("ctrl+q")
        app.key("ctrl+shift+y")
        wait_for(lambda: sum(1 for r in self.server.reports
                             if r.get("kind") == "menu-item" and r["id"] == "shout") == 3,
                 what="the shortcut pressed after Ctrl+Q to reach the page")
        self.assertIsNone(app.proc.poll())
        # Closing the window still ends the app cleanly, page-built menus and all.
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)


class DragRegion(E2ETestCase):
    """On a desktop that maximises windows (a Wayland compositor): a double click on a drag
    region maximises the window, another restores it."""

    display_class = WaylandDisplay
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/calls.html", "/plan.json": plan([], "maximize")}

    def double_click(self, x, y):
        env = {"DISPLAY": self.display.x_server.name}
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2",
                        "--delay", "80", "1"], env=env, check=True, timeout=30)

    def test_a_double_click_on_a_drag_region_toggles_maximise(self):
        self.start_app()
        ready = self.server.wait_report(lambda r: r.get("kind") == "maximize-ready", timeout=60)
        self.assertEqual(ready["before"], {"ok": False})
        # The page fills the window and the window the middle of the screen, wherever the
        # compositor placed it.
        # The page may report ready before the compositor shows its first frame, and a click
        # before that reaches nothing: click again until the page hears one.
        for attempt in range(3):
            self.double_click(800, 520)
            try:
                first = self.server.wait_report(lambda r: r.get("kind") == "maximized",
                                                timeout=10)
                break
            except TimeoutError:
                if attempt == 2:
                    raise
        self.assertEqual(first["value"], {"ok": True})
        self.double_click(800, 520)
        wait_for(lambda: [r["value"] for r in self.server.reports if r.get("kind") == "maximized"]
                 == [{"ok": True}, {"ok": False}], what="the window restored")


class RemotePage(E2ETestCase):
    pages = {"/chat.html": "<!doctype html><title>chat</title><script src=\"/calls.js\"></script>",
             "/calls.js": CALLS, "/plan.json": plan(MAIN_CALLS + [
                 ("popup", "plugin:menu|popup", {"rid": 1, "kind": "Menu"}),
                 ("appMenu", "plugin:menu|set_as_app_menu", {"rid": 1}),
                 ("maximize", "plugin:window|internal_toggle_maximize", {})])}

    def test_the_same_calls_are_refused(self):
        app = self.start_app()
        app.wait_window()
        r = self.server.wait_report(lambda r: r.get("kind") == "calls", timeout=60)["results"]
        self.assertEqual(len(r), len(MAIN_CALLS) + 3)
        for name, result in r.items():
            self.assertIn("err", result, name)
            self.assertRegex(result["err"], r"^Command plugin:\w+\|\w+ not allowed by ACL$", name)
        self.assertEqual(r["innerSize"], {"err": ACL.format("plugin:window|inner_size")})


if __name__ == "__main__":
    unittest.main()
