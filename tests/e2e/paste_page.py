"""A page with the three kinds of text field a chat has (a textarea, an input, an editable
element), whose paste handler reports everything it is given, and the ways a person pastes into
it: Ctrl+V, the Edit menu's Paste and the context menu's Paste. Shared by the paste tests and the
probe that measured what the engine gives on its own (docs/platform.md)."""

import base64

from context_menu_tools import popups, show_menu, text_bands
from desktop_tools import EDIT_MENU, PAGE_CSS, Menus, Screen
from harness import wait_for

PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;background:%COLOUR%">
<!-- Below where the menu bar's menus open, so that their items are read from the screen. -->
<textarea id="textarea" style="position:absolute;left:20px;top:400px;width:300px;height:40px"></textarea>
<input id="input" style="position:absolute;left:20px;top:470px;width:300px">
<div id="editable" contenteditable="true"
  style="position:absolute;left:20px;top:520px;width:300px;height:40px;background:#fff"></div>
<script>
let seq = 0;
// Synchronous: the test has the report before the handler returns.
const report = (r) => {
  const request = new XMLHttpRequest();
  request.open('POST', '/report', false);
  request.send(JSON.stringify({...r, seq: ++seq, page: location.pathname}));
  return seq;
};
// What the test wants of the paste handler now: "prevent" or "leave".
const mode = () => {
  const request = new XMLHttpRequest();
  request.open('GET', '/paste-mode', false);
  request.send();
  return request.responseText;
};
const fields = [...document.querySelectorAll('#textarea, #input, #editable')];
const valueOf = (el) => el.isContentEditable ? el.innerHTML : el.value;
const base64Of = (file) => new Promise((resolve) => {
  const reader = new FileReader();
  reader.onload = () => resolve(reader.result.split(',')[1] || '');
  reader.onerror = () => resolve(null);
  reader.readAsDataURL(file);
});
document.addEventListener('paste', (e) => {
  const data = e.clipboardData;
  const files = data ? [...data.files] : [];
  const seen = {
    kind: 'paste', target: e.target.id || e.target.nodeName, trusted: e.isTrusted,
    types: data ? [...data.types] : null,
    text: data ? data.getData('text/plain') : null,
    html: data ? data.getData('text/html') : null,
    files: files.map((f) => ({name: f.name, type: f.type, size: f.size})),
    items: data ? [...data.items].map((i) => ({kind: i.kind, type: i.type})) : null,
    itemFiles: data ? [...data.items].filter((i) => i.kind === 'file').map((i) => i.getAsFile() !== null) : null,
  };
  seen.prevented = mode() === 'prevent';
  if (seen.prevented) e.preventDefault();
  const paste = report(seen);
  // The files' bytes follow once read.
  if (files.length) Promise.all(files.map(base64Of)).then((bytes) => report({kind: 'bytes', paste, bytes}));
});
for (const el of fields) {
  el.addEventListener('input', (e) => report({kind: 'input', id: el.id, type: e.inputType, value: valueOf(el)}));
}
// The marker key: what the fields hold once everything before it has happened; then they are
// emptied for the next paste.
document.addEventListener('keydown', (e) => {
  if (e.key !== 'F2') return;
  e.preventDefault();
  const values = Object.fromEntries(fields.map((el) => [el.id, valueOf(el)]));
  report({kind: 'marker', focus: document.activeElement.id, values});
  for (const el of fields) el.isContentEditable ? (el.innerHTML = '') : (el.value = '');
  // So that the next click into a field is seen to focus it.
  document.activeElement.blur();
});
document.addEventListener('focusin', (e) => report({kind: 'focus', id: e.target.id}));
report({kind: 'ready'});
</script>""".replace("%COLOUR%", PAGE_CSS)

# Each field's middle, from the page's top left corner.
FIELDS = {"textarea": (60, 420), "input": (60, 480), "editable": (60, 540)}
WAYS = ("ctrl+v", "edit menu", "context menu")
VIEW_HEIGHT = 820
# Where the context menu's Paste line lies, from the menu's top edge (GTK's default theme).
PASTE_LINE = (65, 100)


class PastePage:
    """Drives the page above in `app`, whose stand-in server is `server`."""

    def __init__(self, app, server, display_name, page="/chat.html"):
        self.app = app
        self.server = server
        self.page = page
        self.screen = Screen(display_name)
        self.menus = Menus(self.screen)
        self.last = self.report("ready")["seq"]
        self.mode("leave")

    def report(self, kind, after=0, **fields):
        """The page's first report of `kind` after the one numbered `after`, with these fields."""
        return self.server.wait_report(
            lambda r: r.get("kind") == kind and r.get("page") == self.page and r["seq"] > after
            and all(r.get(k) == v for k, v in fields.items()))

    def mode(self, mode):
        self.server.pages["/paste-mode"] = mode

    def in_window(self, field):
        return self.at(*FIELDS[field])

    def at(self, x, y):
        """A point of the page in the window's coordinates."""
        return x, self.app.geometry()[1] - VIEW_HEIGHT + y

    def focus(self, field):
        self.app.click(*self.in_window(field))
        self.last = self.report("focus", self.last, id=field)["seq"]

    def paste(self, field, way):
        """Pastes into `field` the way a person would; then the reports the paste brought about
        (paste and input), the marker's, once everything the paste did has happened, and whether
        the way offered a paste at all (the context menu's Paste may be greyed out)."""
        offered = True
        self.focus(field)
        if way == "ctrl+v":
            self.app.key("ctrl+v")
        elif way == "edit menu":
            self.menus.choose(EDIT_MENU, "Paste")
        elif way == "context menu":
            offered = self.context_paste(field)
        else:
            raise ValueError(way)
        if offered:
            # Morva's paste comes after a round trip to the clipboard: the marker key waits for
            # its event.
            self.report("paste", self.last)
        self.app.key("F2")
        marker = self.report("marker", self.last)
        reports = [r for r in self.server.reports
                   if r.get("page") == self.page and self.last < r["seq"] < marker["seq"]
                   and r["kind"] in ("paste", "input")]
        for report in reports:
            if report["kind"] == "paste" and report["files"]:
                report["bytes"] = [base64.b64decode(b) for b in
                                   self.report("bytes", report["seq"], paste=report["seq"])["bytes"]]
        self.last = marker["seq"]
        return reports, marker, offered

    def context_paste(self, field):
        """Chooses Paste in the field's context menu; False when the menu offers no Paste (its
        line is greyed out) and has been closed instead."""
        wid, shot = show_menu(self.app, *self.in_window(field))
        # The menu of an empty field: Cut, Copy, Paste, Delete, then Select All and more. Only
        # the lines of items that can be chosen are dark enough to be read; Paste is the third
        # line, some 80 pixels down.
        lines = [(a + b) // 2 for a, b in text_bands(*shot)]
        paste = [y for y in lines if PASTE_LINE[0] <= y <= PASTE_LINE[1]]
        if paste:
            self.app.x("xdotool", "mousemove", "--window", wid, str(shot[0] // 2), str(paste[0]),
                       "click", "1")
        else:
            self.app.key("Escape")
        wait_for(lambda: wid not in popups(self.app), what="the menu to close")
        return bool(paste)
