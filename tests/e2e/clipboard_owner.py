"""A desktop program that owns the clipboard for the end-to-end tests, as a screenshot tool or a
text editor does once the user copies: a GTK 4 program that offers exactly the types it is given,
each with the bytes of a file.

Run with the system's Python 3, which has the GTK 4 bindings (python3-gi, gir1.2-gtk-4.0), on the
display whose clipboard it is to own:
    /usr/bin/python3 clipboard_owner.py [--delay SECONDS] TYPE=FILE [TYPE=FILE ...]
A type may itself hold "=" (text/plain;charset=utf-8=words.txt). With --delay, each time a
program asks for one of the types the answer comes that much later, as from a program that is
busy, and it prints "answered TYPE" once it has. It prints "ready" once it owns the clipboard,
and "lost" when another program takes it."""

import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


class SlowProvider(Gdk.ContentProvider):
    """One type's bytes, handed over `delay` seconds after they are asked for."""

    def __init__(self, mime, data, delay):
        super().__init__()
        self.mime, self.data, self.delay = mime, data, delay

    def do_ref_formats(self):
        builder = Gdk.ContentFormatsBuilder.new()
        builder.add_mime_type(self.mime)
        return builder.to_formats()

    def do_write_mime_type_async(self, mime, stream, priority, cancellable, callback, *data):
        task = Gio.Task.new(self, cancellable, lambda source, result, *rest: callback(source, result))

        def answer():
            try:
                stream.write_all(self.data, None)
                # Closed and synced before it is said: the answer has then reached the X server,
                # and the program may be ended at once without leaving the reader waiting.
                stream.close(None)
                Gdk.Display.get_default().sync()
                print(f"answered {self.mime}", flush=True)
                task.return_boolean(True)
            except GLib.Error as error:
                task.return_error(error)
            return GLib.SOURCE_REMOVE

        GLib.timeout_add(int(self.delay * 1000), answer)

    def do_write_mime_type_finish(self, result):
        return result.propagate_boolean()


def main():
    Gtk.init()
    args = sys.argv[1:]
    delay = 0.0
    if args[:1] == ["--delay"]:
        delay, args = float(args[1]), args[2:]
    providers = []
    for arg in args:
        mime, path = arg.rsplit("=", 1)
        with open(path, "rb") as f:
            data = f.read()
        providers.append(SlowProvider(mime, data, delay) if delay
                         else Gdk.ContentProvider.new_for_bytes(mime, GLib.Bytes.new(data)))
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
