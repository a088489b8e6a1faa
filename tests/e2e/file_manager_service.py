"""A stand-in file manager for the end-to-end tests: it owns org.freedesktop.FileManager1 on the
session bus it is started on and records each ShowItems call as one JSON object a line in the
file it is given.

Run with the system's Python 3, which has GLib's bindings (python3-gi):
    /usr/bin/python3 file_manager_service.py RECORD_FILE
It prints "ready" once it owns the name."""

import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
XML = """<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>"""


def main():
    record_path = sys.argv[1]
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()

    def call(connection, sender, path, interface, method, params, invocation):
        if method != "ShowItems":
            return invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        uris, startup_id = params.unpack()
        with open(record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"call": method, "uris": uris, "startup_id": startup_id}) + "\n")
        return invocation.return_value(None)

    def on_bus(connection, name):
        connection.register_object(PATH, node.interfaces[0], call, None, None)

    def on_name(connection, name):
        print("ready", flush=True)

    def on_lost(connection, name):
        print("lost", flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     on_lost)
    loop.run()


if __name__ == "__main__":
    main()
