"""A stand-in dock for the end-to-end tests: it listens on the session bus it is started on for the
launcher entry protocol's Update signals (com.canonical.Unity.LauncherEntry), as docks and task
bars do, and records each as one JSON object a line in the file it is given.

Run with the system's Python 3, which has GLib's bindings (python3-gi):
    /usr/bin/python3 launcher_listener.py RECORD_FILE
It prints "ready" once the bus delivers the signals to it."""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = "com.canonical.Unity.LauncherEntry"


def main():
    record_path = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_update(connection, sender, path, interface, signal, params):
        app_uri, properties = params.unpack()
        entry = {"app_uri": app_uri, "path": path, "sender": sender,
                 "signature": params.get_type_string(),
                 "types": {k: params.get_child_value(1).lookup_value(k, None).get_type_string()
                           for k in properties},
                 "properties": properties}
        with open(record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    bus.signal_subscribe(None, INTERFACE, "Update", None, None, Gio.DBusSignalFlags.NONE,
                         on_update)
    # The subscription's match rule goes to the bus before this call, which the bus answers only
    # once it has taken the rule: from "ready" on, no signal is missed.
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "GetId", None, None, Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
