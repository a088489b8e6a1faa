"""Measures what a page's paste handler is given, for each of several clipboards (owned by a GTK
program or by xclip), each way of pasting and each kind of field, and prints it as a Markdown
table. This is how the table in docs/platform.md was made; run against a build from before
Morva filled the paste event in, it shows the engine's own behaviour, and against a later one,
Morva's.

    MORVA_E2E_BIN_DIR=build/release/bin MORVA_E2E_PORT=47813 python3 tests/e2e/paste_probe.py
"""

import json
import sys

import harness
from clipboard_tools import Clipboard, png
from paste_page import FIELDS, PAGE, WAYS, PastePage

IMAGE = png()
TEXT = "pasted words"
HTML = "<b>pasted</b> <i>words</i>"

CLIPBOARDS = [
    ("GTK program: image/png", lambda c: c.offer({"image/png": IMAGE})),
    ("GTK program: text/plain + text/html",
     lambda c: c.offer({"text/plain;charset=utf-8": TEXT, "text/html": HTML})),
    ("xclip: image/png", lambda c: c.xclip("image/png", IMAGE)),
    ("xclip: text/plain", lambda c: c.xclip("text/plain", TEXT)),
    ("xclip: UTF8_STRING", lambda c: c.xclip("UTF8_STRING", TEXT)),
    ("xclip: text/html", lambda c: c.xclip("text/html", HTML)),
]


def describe(reports, marker, offered, field):
    if not offered:
        return "Paste greyed out in the menu", "-"
    pastes = [r for r in reports if r["kind"] == "paste"]
    inputs = [r for r in reports if r["kind"] == "input"]
    if not pastes:
        event = "no paste event"
    else:
        p = pastes[0]
        files = [f"{f['type'] or '?'} {f['size']} B"
                 + (" (same bytes)" if p["bytes"][i] == IMAGE else " (other bytes)")
                 for i, f in enumerate(p["files"])]
        event = (f"types {json.dumps(p['types'])}; text {json.dumps(p['text'])}; "
                 f"html {json.dumps(p['html'][:60])}; files {files or '[]'}; "
                 f"items {json.dumps([i['kind'] + ':' + i['type'] for i in p['items']])}"
                 + ("" if p["trusted"] else "; untrusted")
                 + (f"; {len(pastes)} events" if len(pastes) > 1 else ""))
    inserted = marker["values"][field]
    return event, f"{json.dumps(inserted)} ({len(inputs)} input)"


def main():
    display = harness.Display()
    clipboard = Clipboard(display.name)
    rows = []
    try:
        for name, fill in CLIPBOARDS:
            server = harness.ChatServer(pages={"/chat.html": PAGE})
            app = harness.App(harness.binary("morva_e2e"), display)
            try:
                app.wait_window()
                page = PastePage(app, server, display.name)
                fill(clipboard)
                for way in WAYS:
                    for field in FIELDS:
                        event, inserted = describe(*page.paste(field, way), field)
                        rows.append((name, way, field, event, inserted))
                        print(" | ".join(rows[-1]), file=sys.stderr, flush=True)
            finally:
                app.close()
                server.close()
    finally:
        clipboard.close()
        display.close()
    print("| clipboard | way | field | the paste handler sees | the field holds after |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |")


if __name__ == "__main__":
    main()
