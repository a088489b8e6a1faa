"""A desktop program that owns the clipboard for the end-to-end tests, as a screenshot tool or a
text editor does once the user copies: a GTK 4 program that offers exactly the types it is given,
each with the bytes of a file.

Run with the system's Python 3, which has the GTK 4 bindings (python3-gi, gir1.2-gtk-4.0), on the
display whose clipboard it is to own:
    /usr/bin/python3 clipboard_owner.py TYPE=FILE [TYPE=FILE ...]
A type may itself hold "=" (text/plain;charset=utf-8=words.txt). It prints "ready" once it owns
the clipboard, and "lost" when another program takes it."""

import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    Gtk.init()
    providers = []
    for arg in sys.argv[1:]:
        mime, path = arg.rsplit("=", 1)
        with open(path, "rb") as f:
            providers.append(Gdk.ContentProvider.new_for_bytes(mime, GLib.Bytes.new(f.read())))
    clipboard = Gdk.Display.get_default().get_clipboard()
    clipboard.set_content(Gdk.ContentProvider.new_union(providers))
    loop = GLib.MainLoop()

    def changed(board):
        if not board.is_local():
            print("lost", flush=True)
            loop.quit()

    clipboard.connect("changed", changed)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
