#!/usr/bin/env python3
"""Fails when an include in native/src runs against the layer order, or when platform-free code
includes a toolkit header. Prints each offence as file:line: the include and why."""

import re
import sys
from pathlib import Path

# Lowest first. A folder may include itself and any folder before it in this list.
LAYERS = [
    "base", "manifest", "calls", "platform", "bridge", "serving", "webview", "desktop",
    "commands", "services", "app",
]
# The GTK backend implements the seam: it sees the seam and what the seam is made of, nothing
# that decides.
BACKEND = "platform/gtk"
BACKEND_MAY_INCLUDE = {"base", "manifest", "calls", "platform", BACKEND}
# Start-up sits on top of everything.
TOP_FILES = {"main.cpp", "lib.cpp", "lib.hpp"}
# Headers of the toolkit, its libraries and the window system.
TOOLKIT = re.compile(r"^(gtk|gdk|glib|gio|gobject|webkit|jsc|libsoup|X11|wayland)[/-]|^(glib|gio|gtk)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(relative: Path) -> str:
    parts = relative.parts
    if len(parts) >= 3 and parts[0] == "platform" and parts[1] == "gtk":
        return BACKEND
    return parts[0] if len(parts) > 1 else ""


def check(root: Path):
    offences = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".h"}:
            continue
        relative = path.relative_to(root)
        folder = folder_of(relative)
        top = len(relative.parts) == 1
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, name = m.group(1) == '"', m.group(2)
            where = f"{relative}:{number}: {line.strip()}"
            if TOOLKIT.match(name):
                if folder != BACKEND and relative.name != "main.cpp":
                    offences.append(f"{where}: toolkit header outside platform/gtk/")
                continue
            if not quoted or "/" not in name:
                continue
            target = folder_of(Path(name))
            if top:
                if relative.name not in TOP_FILES:
                    offences.append(f"{where}: unknown top-level file")
                continue
            if folder == BACKEND:
                if target not in BACKEND_MAY_INCLUDE:
                    offences.append(f"{where}: the GTK backend may include only "
                                    f"{', '.join(sorted(BACKEND_MAY_INCLUDE))}")
                continue
            if target == BACKEND:
                offences.append(f"{where}: only the backend itself includes platform/gtk/")
                continue
            if folder not in LAYERS or target not in LAYERS:
                offences.append(f"{where}: folder not in the layer list")
                continue
            if LAYERS.index(target) > LAYERS.index(folder):
                offences.append(f"{where}: {folder}/ includes {target}/, which is above it")
    return offences


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1] / "src"
    offences = check(root)
    for offence in offences:
        print(offence)
    print(f"checked includes under {root}: {len(offences)} offence(s)")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
