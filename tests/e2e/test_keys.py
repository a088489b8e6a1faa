"""Keys reach the page before the menu bar: the page sees every key equivalent of the menu as a
keydown, a key it prevents does nothing else, and a key it leaves alone does what the menu item
does. The page's editor keeps its own undo history, as rich-text editors do."""

import json
import unittest

from desktop_tools import PAGE_CSS, WINDOW_MENU, Menus, Screen, WindowManagerRequests
from harness import E2ETestCase, WaylandDisplay, wait_for

# Every key equivalent the menu bar binds, as xdotool presses it and as the page names it.
MENU_KEYS = [("ctrl+a", "ctrl+a"), ("ctrl+c", "ctrl+c"), ("ctrl+x", "ctrl+x"),
             ("ctrl+v", "ctrl+v"), ("ctrl+z", "ctrl+z"), ("ctrl+shift+z", "ctrl+shift+z"),
             ("F11", "F11"), ("ctrl+m", "ctrl+m"), ("ctrl+w", "ctrl+w"), ("ctrl+q", "ctrl+q")]

# A key no part of Morva binds, pressed to learn what the page looks like once the keys before
# it have had every effect they were going to have.
MARKER = "F2"

KEYS_PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;background:%COLOUR%">
<!-- Below where the menus open, so that their items are read from the screen alone. -->
<input id="field" style="position:absolute;left:20px;top:400px;width:300px">
<div id="editor" contenteditable="true"
  style="position:absolute;left:20px;top:460px;width:300px;height:30px;background:#fff"></div>
<script>
// The keys this page takes for itself, by name ("ctrl+shift+z").
const TAKEN = new Set(%TAKEN%);
let seq = 0;
// Synchronous: a report has reached the test before the page's handler returns, and so before
// the engine answers the key.
const report = (r) => {
  const request = new XMLHttpRequest();
  request.open('POST', '/report', false);
  request.send(JSON.stringify({...r, seq: ++seq}));
};
const field = document.querySelector('#field');
const editor = document.querySelector('#editor');
// The editor's own history: each change is a step, and when the page takes Ctrl+Z and
// Shift+Ctrl+Z they walk these steps instead of the engine's undo.
const steps = [''];
let step = 0;
editor.addEventListener('input', () => {
  steps.length = step + 1;
  steps.push(editor.textContent);
  step += 1;
});
const state = () => ({
  focus: document.activeElement.id, field: field.value, editor: editor.textContent,
  start: field.selectionStart, end: field.selectionEnd, width: innerWidth, height: innerHeight,
});
const nameOf = (e) => [e.ctrlKey && 'ctrl', e.shiftKey && 'shift', e.altKey && 'alt',
                       e.key.length === 1 ? e.key.toLowerCase() : e.key].filter(Boolean).join('+');
document.addEventListener('keydown', (e) => {
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
  const name = nameOf(e);
  if (TAKEN.has(name)) {
    e.preventDefault();
    if (e.target === editor && name === 'ctrl+z' && step > 0) editor.textContent = steps[--step];
    if (e.target === editor && name === 'ctrl+shift+z' && step < steps.length - 1) {
      editor.textContent = steps[++step];
    }
  }
  report({kind: 'keydown', name, key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey,
          alt: e.altKey, meta: e.metaKey, prevented: e.defaultPrevented, ...state()});
});
for (const el of [field, editor]) {
  el.addEventListener('input', (e) => report({kind: 'input', id: el.id, type: e.inputType, ...state()}));
}
field.addEventListener('select', () => report({kind: 'select', ...state()}));
for (const type of ['copy', 'cut', 'paste']) document.addEventListener(type, () => report({kind: type}));
addEventListener('resize', () => report({kind: 'resize', ...state()}));
field.focus();
report({kind: 'ready', ...state()});
</script>"""


def keys_page(taken):
    return KEYS_PAGE.replace("%TAKEN%", json.dumps(sorted(taken))).replace("%COLOUR%", PAGE_CSS)


class KeysTestCase(E2ETestCase):
    taken = ()

    def setUp(self):
        super().setUp()
        self.server.pages["/chat.html"] = keys_page(self.taken)
        self.last = 0

    def on_wayland(self):
        return isinstance(self.display, WaylandDisplay)

    def start(self):
        app = self.start_app()
        if not self.on_wayland():
            app.wait_window()
            self.wm = WindowManagerRequests(self.display.name, app.window)
            self.addCleanup(self.wm.close)
        self.last = self.server.wait_report(lambda r: r.get("kind") == "ready")["seq"]
        if self.on_wayland():
            # A click in the field: the compositor gives the window the keyboard.
            screen = Screen(self.display.x_server.name)
            left, top = wait_for(lambda: screen.shot().page(), what="the page on the screen")
            screen.click(left + 60, top + 410)
        return app

    def send_keys(self, app, *keys):
        if self.on_wayland():
            # The compositor's window on its X server passes them to the focused window.
            Screen(self.display.x_server.name).run("xdotool", "key", "--clearmodifiers", *keys)
        else:
            app.key(*keys)

    def next_report(self, kind, **fields):
        """The page's next report of `kind` with these fields, after those already taken."""
        report = self.server.wait_report(
            lambda r: r.get("kind") == kind and r["seq"] > self.last
            and all(r.get(k) == v for k, v in fields.items()))
        self.last = report["seq"]
        return report

    def press(self, app, key, name):
        """Presses `key`; the page's report of its keydown."""
        self.send_keys(app, key)
        return self.next_report("keydown", name=name)

    def settled(self, app):
        """The page once every effect of the keys pressed before has come about. An effect of a
        key the page leaves alone starts on the host when the page's engine answers that key;
        the engine answers keys one at a time, in order. By the time the page sees the second of
        two later keys, the host has acted on the first key's answer (a window request sent, an
        editing command on its way to the page ahead of that second key)."""
        self.press(app, MARKER, MARKER)
        return self.press(app, MARKER, MARKER)

    def type_into_field(self, app, text):
        app.x("xdotool", "windowfocus", "--sync", app.window)
        app.x("xdotool", "type", text)
        return wait_for(lambda: [r for r in self.server.reports
                                 if r.get("kind") == "input" and r["field"] == text], what=text)


class PageTakesEveryKey(KeysTestCase):
    taken = [name for _, name in MENU_KEYS]

    def test_the_page_sees_each_key_and_nothing_else_acts_on_it(self):
        app = self.start()
        self.type_into_field(app, "abc")
        begin = self.last = max(r["seq"] for r in self.server.reports)
        for key, name in MENU_KEYS:
            with self.subTest(key=key):
                seen = self.press(app, key, name)
                self.assertTrue(seen["prevented"])
                self.assertEqual(seen["focus"], "field")
                self.assertEqual((seen["ctrl"], seen["shift"], seen["alt"], seen["meta"]),
                                 ("ctrl" in name, "shift" in name, False, False))
                self.assertEqual(seen["code"], "F11" if key == "F11" else "Key" + name[-1].upper())
                after = self.settled(app)
                # The field keeps its text with the caret at its end: nothing selected, cut,
                # pasted or undone.
                self.assertEqual((after["field"], after["start"], after["end"]), ("abc", 3, 3))
                # The window stays, in its size, and was never asked to change.
                self.assertEqual((after["width"], after["height"]), (1200, 820))
                self.assertEqual(self.wm.asks(), [])
                self.assertIsNone(app.proc.poll())
        self.assertEqual([r["kind"] for r in self.server.reports
                          if r.get("kind") in ("input", "select", "copy", "cut", "paste")
                          and r["seq"] > begin], [])

    def test_the_editors_own_undo_and_redo_run_instead_of_the_engines(self):
        app = self.start()
        self.send_keys(app, "Tab")  # into the editor
        app.x("xdotool", "type", "abc")
        wait_for(lambda: any(r.get("kind") == "input" and r["editor"] == "abc"
                             for r in self.server.reports), what="the typed text")
        begin = self.last = max(r["seq"] for r in self.server.reports)
        # The engine would undo the typing at once; the editor's own history goes back a letter.
        self.assertTrue(self.press(app, "ctrl+z", "ctrl+z")["prevented"])
        self.assertEqual(self.settled(app)["editor"], "ab")
        self.assertTrue(self.press(app, "ctrl+z", "ctrl+z")["prevented"])
        self.assertEqual(self.settled(app)["editor"], "a")
        self.assertTrue(self.press(app, "ctrl+shift+z", "ctrl+shift+z")["prevented"])
        self.assertEqual(self.settled(app)["editor"], "ab")
        self.assertEqual([r for r in self.server.reports
                          if r.get("kind") == "input" and r["seq"] > begin], [])


class PageLeavesTheKeys(KeysTestCase):
    def test_editing_keys_act_on_the_field_and_the_window_keys_on_the_window(self):
        app = self.start()
        self.type_into_field(app, "abc")
        self.last = max(r["seq"] for r in self.server.reports)

        def acted(key, name, kind, **fields):
            seen = self.press(app, key, name)
            self.assertFalse(seen["prevented"], key)
            return self.next_report(kind, **fields)

        acted("ctrl+a", "ctrl+a", "select", start=0, end=3)
        acted("ctrl+c", "ctrl+c", "copy")
        acted("ctrl+x", "ctrl+x", "input", type="deleteByCut", field="")
        acted("ctrl+v", "ctrl+v", "input", type="insertFromPaste", field="abc")
        acted("ctrl+z", "ctrl+z", "input", type="historyUndo", field="")
        acted("ctrl+shift+z", "ctrl+shift+z", "input", type="historyRedo", field="abc")

        # Full screen and minimise are requests to the desktop's window manager.
        self.assertFalse(self.press(app, "F11", "F11")["prevented"])
        wait_for(lambda: self.wm.asks() == ["full screen"], what="the full screen request")
        self.assertFalse(self.press(app, "ctrl+m", "ctrl+m")["prevented"])
        wait_for(lambda: self.wm.asks() == ["full screen", "minimized"],
                 what="the minimise request")

        self.assertFalse(self.press(app, "ctrl+w", "ctrl+w")["prevented"])
        self.assertEqual(app.wait_exit(timeout=10), 0)

    def test_ctrl_q_reaches_the_page_and_then_quits(self):
        app = self.start()
        self.assertFalse(self.press(app, "ctrl+q", "ctrl+q")["prevented"])
        self.assertEqual(app.wait_exit(timeout=10), 0)

    def test_the_editors_undo_is_the_engines_when_the_page_leaves_ctrl_z(self):
        app = self.start()
        self.send_keys(app, "Tab")
        app.x("xdotool", "type", "abc")
        wait_for(lambda: any(r.get("kind") == "input" and r["editor"] == "abc"
                             for r in self.server.reports), what="the typed text")
        self.last = max(r["seq"] for r in self.server.reports)
        self.assertFalse(self.press(app, "ctrl+z", "ctrl+z")["prevented"])
        self.next_report("input", type="historyUndo", editor="")
        self.assertFalse(self.press(app, "ctrl+shift+z", "ctrl+shift+z")["prevented"])
        self.next_report("input", type="historyRedo", editor="abc")


class DesktopKeysTestCase(KeysTestCase):
    """F11 and Ctrl+M on a desktop whose window manager does what they ask (a Wayland
    compositor)."""

    display_class = WaylandDisplay

    def setUp(self):
        super().setUp()
        self.screen = Screen(self.display.x_server.name)

    def page_at(self):
        return self.screen.shot().page()

    def full_screen(self):
        # Nothing above the page but the menu bar, at the top of the screen.
        return (at := self.page_at()) and at[0] == 0 and at[1] < 40

    def maximized(self):
        # The whole width, under the desktop's panel, the window's title bar and the menu bar.
        return (at := self.page_at()) and at[0] == 0 and at[1] > 60


class WindowKeysLeftAlone(DesktopKeysTestCase):
    def test_keys_the_page_leaves_make_the_window_full_screen_and_minimise_it(self):
        app = self.start()
        home = wait_for(self.page_at, what="the window")
        self.assertFalse(self.press(app, "F11", "F11")["prevented"])
        wait_for(self.full_screen, what="full screen")
        self.assertFalse(self.press(app, "F11", "F11")["prevented"])
        wait_for(lambda: self.page_at() == home, what="the window back in its place")
        self.assertFalse(self.press(app, "ctrl+m", "ctrl+m")["prevented"])
        wait_for(lambda: self.page_at() is None, what="the window minimised")


class WindowKeysTaken(DesktopKeysTestCase):
    taken = ["F11", "ctrl+m"]

    def test_keys_the_page_takes_leave_the_window_as_it_is(self):
        app = self.start()
        self.assertTrue(self.press(app, "F11", "F11")["prevented"])
        self.assertTrue(self.press(app, "ctrl+m", "ctrl+m")["prevented"])
        self.settled(app)
        # Had either key acted, the window would be full screen or off the screen by now, and
        # Zoom, asked of the desktop after them, could not make it maximised where it is seen.
        Menus(self.screen).choose(WINDOW_MENU, "Zoom")
        wait_for(self.maximized, what="the window maximised")


if __name__ == "__main__":
    unittest.main()
