"""Every command the permission table grants answers from the app's own page, and every command
text any service knows is refused from the hosted chat page."""

import json
import re
import unittest
from pathlib import Path

from harness import E2ETestCase

CALLS = (Path(__file__).parent / "webroot" / "calls.js").read_text()
REMOTE_PAGE = ("<!doctype html><title>chat</title><body data-morva-drag-region>chat"
               "<script src=\"/calls.js\"></script>")
ACL = "Command {} not allowed by ACL"

# A 2 x 2 opaque image, and a 1 x 1 PNG.
RGBA = [255, 0, 0, 255] * 4
PNG = list(bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000d4944415478da63f8cfc0f01f0005000200e2b9a6c70000000049454e44ae426082"))

# Every granted command, each once, with arguments that make sense; "$row.path" reads an
# earlier row's answer. Rows run in this order.
GRANTED = [
    ("plugin:app|name", {}),
    ("plugin:app|version", {}),
    ("plugin:app|morva_version", {}),
    ("plugin:app|identifier", {}),
    ("plugin:app|bundle_type", {}),
    ("plugin:app|supports_multiple_windows", {}),
    ("plugin:app|register_listener", {"event": "deep-link", "handler": "$channel"}),
    ("plugin:app|remove_listener", {"event": "deep-link", "channelId": 1}),
    ("plugin:event|listen", {"event": "table-test", "handler": "$callback"}),
    ("plugin:event|emit", {"event": "table-test", "payload": {"n": 1}}),
    ("plugin:event|emit_to", {"target": {"kind": "Any"}, "event": "table-test", "payload": 2}),
    ("plugin:event|unlisten", {"event": "table-test", "eventId": "$plugin:event|listen"}),
    ("plugin:image|new", {"rgba": RGBA, "width": 2, "height": 2}),
    ("plugin:image|from_bytes", {"bytes": PNG}),
    ("plugin:image|from_path", {"path": "/nonexistent/picture.png"}),
    ("plugin:image|rgba", {"rid": "$plugin:image|new"}),
    ("plugin:image|size", {"rid": "$plugin:image|from_bytes"}),
    ("plugin:resources|close", {"rid": "$plugin:image|new"}),
    ("plugin:path|basename", {"path": "/home/ada/notes.txt"}),
    ("plugin:path|dirname", {"path": "/home/ada/notes.txt"}),
    ("plugin:path|extname", {"path": "/home/ada/notes.txt"}),
    ("plugin:path|is_absolute", {"path": "/home/ada"}),
    ("plugin:path|join", {"paths": ["a", "b", "../c"]}),
    ("plugin:path|normalize", {"path": "/a/./b/../c"}),
    ("plugin:path|resolve", {"paths": ["/a", "b"]}),
    ("plugin:path|resolve_directory", {"directory": "appData", "path": "notes"}),
    # Out of the opener's scope, so nothing is launched: refused by the service, not the table.
    ("plugin:opener|open_url", {"url": "ftp://example.com/"}),
    ("plugin:opener|reveal_item_in_dir", {"paths": ["/nonexistent/file"]}),
    ("plugin:webview|get_all_webviews", {}),
    ("plugin:webview|webview_position", {}),
    ("plugin:webview|webview_size", {"label": "main"}),
    ("plugin:webview|internal_toggle_devtools", {}),
] + [(f"plugin:window|{c}", {}) for c in [
    "activity_name", "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible", "outer_position", "outer_size", "primary_monitor",
    "scale_factor", "scene_identifier", "theme", "title"]] + [
    ("plugin:window|monitor_from_point", {"x": 10, "y": 10}),
    ("plugin:menu|new", {"kind": "Menu", "handler": "$channel", "options": {"items": [
        {"id": "sub", "text": "Sub", "items": [
            {"id": "item", "text": "Item"},
            {"id": "chk", "text": "Check", "checked": False},
            {"id": "ico", "text": "Icon", "icon": "edit-copy"}]}]}}),
    ("plugin:menu|create_default", {}),
    ("plugin:menu|items", {"rid": "$plugin:menu|new.rid", "kind": "Menu"}),
    ("plugin:menu|get", {"rid": "$plugin:menu|items.0.rid", "kind": "Submenu", "id": "chk"}),
    ("plugin:menu|text", {"rid": "$plugin:menu|get.rid", "kind": "Check"}),
    ("plugin:menu|set_text", {"rid": "$plugin:menu|get.rid", "kind": "Check", "text": "Wrap"}),
    ("plugin:menu|is_enabled", {"rid": "$plugin:menu|get.rid", "kind": "Check"}),
    ("plugin:menu|set_enabled", {"rid": "$plugin:menu|get.rid", "kind": "Check", "enabled": True}),
    ("plugin:menu|is_checked", {"rid": "$plugin:menu|get.rid", "kind": "Check"}),
    ("plugin:menu|set_checked", {"rid": "$plugin:menu|get.rid", "kind": "Check", "checked": True}),
    ("plugin:menu|set_accelerator",
     {"rid": "$plugin:menu|get.rid", "kind": "Check", "accelerator": "CmdOrCtrl+Shift+K"}),
    ("plugin:menu|remove_at", {"rid": "$plugin:menu|items.0.rid", "kind": "Submenu", "position": 2}),
    ("plugin:menu|set_icon", {"rid": "$plugin:menu|remove_at.rid", "kind": "Icon", "icon": "edit-paste"}),
    ("plugin:menu|append",
     {"rid": "$plugin:menu|items.0.rid", "kind": "Submenu", "items": ["$plugin:menu|remove_at"]}),
    ("plugin:menu|prepend",
     {"rid": "$plugin:menu|items.0.rid", "kind": "Submenu", "items": [{"id": "pre", "text": "Pre"}]}),
    ("plugin:menu|insert", {"rid": "$plugin:menu|items.0.rid", "kind": "Submenu",
                            "items": [{"id": "ins", "text": "Ins"}], "position": 1}),
    ("plugin:menu|remove",
     {"rid": "$plugin:menu|items.0.rid", "kind": "Submenu", "item": "$plugin:menu|remove_at"}),
    ("plugin:menu|popup", {"rid": "$plugin:menu|new.rid", "kind": "Menu", "at": {"x": 10, "y": 10}}),
    ("plugin:menu|set_as_app_menu", {"rid": "$plugin:menu|create_default.rid"}),
    ("plugin:menu|set_as_window_menu", {"rid": "$plugin:menu|create_default.rid"}),
    ("plugin:menu|set_as_help_menu_for_nsapp", {"rid": "$plugin:menu|items.0.rid"}),
    ("plugin:menu|set_as_windows_menu_for_nsapp", {"rid": "$plugin:menu|items.0.rid"}),
] + [(f"plugin:tray|{c}", {}) for c in [
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title", "set_tooltip", "set_visible"]]

# The services whose every answer from our own page must be a success.
ALWAYS_SUCCEED = ("plugin:window|", "plugin:webview|", "plugin:menu|")

UNGRANTED = (
    [f"plugin:app|{c}" for c in [
        "app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"]]
    + [f"plugin:webview|{c}" for c in [
        "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"]]
    + [f"plugin:window|{c}" for c in [
        "center", "close", "create", "destroy", "hide", "maximize", "minimize",
        "request_user_attention", "set_always_on_bottom", "set_always_on_top",
        "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
        "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
        "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus",
        "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events",
        "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
        "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
        "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar",
        "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show",
        "start_dragging", "start_resize_dragging", "toggle_maximize", "unmaximize",
        "unminimize"]]
    + ["plugin:opener|open_path", "greet", "plugin:window|no_such", "plugin:nothing|at_all",
       "nothing", "PLUGIN:window|title", "plugin:window|Title"])

NOT_FOUND = re.compile(r"^(Command .* not found|plugin \S+ not found)$")


def plan(rows):
    return json.dumps({"calls": [{"name": cmd, "cmd": cmd, "args": args} for cmd, args in rows]})


def allow_table():
    """The command texts of the program's allow table, read from its source."""
    source = (Path(__file__).resolve().parents[2] / "native" / "src" / "manifest" /
              "permission_table.cpp").read_text()
    block = source[source.index("kAllowed[] = {"):]
    block = block[:block.index("};")]
    granted = set()
    for service, names in re.findall(r'\{"(\w+)",\s*\{([^}]*)\}\}', block):
        granted |= {f"plugin:{service}|{name}" for name in re.findall(r'"(\w+)"', names)}
    return granted


class TableShape(unittest.TestCase):
    def test_the_rows_are_the_allow_table_each_once(self):
        commands = [cmd for cmd, _ in GRANTED]
        self.assertEqual(len(commands), len(set(commands)))
        self.assertEqual(set(commands), allow_table())
        self.assertEqual(len(commands), 94)
        self.assertFalse(set(UNGRANTED) & allow_table())


class OwnPage(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/calls.html", "/plan.json": plan(GRANTED)}

    def test_every_granted_command_answers(self):
        app = self.start_app()
        app.wait_window()
        report = self.server.wait_report(lambda r: r.get("kind") == "calls", timeout=90)
        self.assertNotIn("exception", report)
        results = report["results"]
        failures = []
        for cmd, args in GRANTED:
            got = results.get(cmd)
            if cmd.startswith("plugin:tray|"):
                # No tray service is registered: the router says so for every tray command.
                ok = got == {"err": "plugin tray not found"}
            elif cmd.startswith(ALWAYS_SUCCEED):
                ok = got is not None and "ok" in got
            else:
                ok = got is not None and not NOT_FOUND.match(str(got.get("err", "")))
            if not ok:
                failures.append(f"{cmd} {json.dumps(args)[:80]} -> {got}")
        self.assertEqual(failures, [], "\n".join(failures))
        # A few answers that must be exactly these.
        self.assertEqual(results["plugin:window|title"], {"ok": "Morva"})
        self.assertEqual(results["plugin:window|get_all_windows"], {"ok": ["main"]})
        self.assertEqual(results["plugin:menu|text"], {"ok": "Check"})
        self.assertEqual(results["plugin:menu|is_checked"], {"ok": False})
        self.assertEqual(results["plugin:menu|get"]["ok"]["kind"], "Check")
        self.assertIsNone(app.proc.poll(), "the app ended")


class RemotePage(E2ETestCase):
    pages = {"/chat.html": REMOTE_PAGE, "/calls.js": CALLS,
             "/plan.json": plan([(cmd, args) for cmd, args in GRANTED] +
                                [(cmd, {}) for cmd in UNGRANTED])}

    def test_every_command_text_is_refused_with_the_acl_text(self):
        app = self.start_app()
        app.wait_window()
        report = self.server.wait_report(lambda r: r.get("kind") == "calls", timeout=90)
        self.assertNotIn("exception", report)
        results = report["results"]
        commands = [cmd for cmd, _ in GRANTED] + UNGRANTED
        wrong = {cmd: results.get(cmd) for cmd in commands
                 if results.get(cmd) != {"err": ACL.format(cmd)}}
        self.assertEqual(wrong, {})
        self.assertEqual(len(results), len(commands))


if __name__ == "__main__":
    unittest.main()
