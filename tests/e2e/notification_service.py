"""A stand-in desktop notification service for the end-to-end tests: it owns
org.freedesktop.Notifications on the session bus it is started on, records every call made to it
as one JSON object a line in the file it is given, and lets the test play the user through a
second interface: clicking a notification or dismissing it.

Run with the system's Python 3, which has GLib's bindings (python3-gi):
    /usr/bin/python3 notification_service.py RECORD_FILE
It prints "ready" once it owns the name."""

import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="app.morva.test.User">
    <method name="Invoke"><arg type="u" name="id" direction="in"/>
      <arg type="s" name="action" direction="in"/></method>
    <method name="Dismiss"><arg type="u" name="id" direction="in"/></method>
  </interface>
</node>"""

# Closing reasons of the notification protocol.
DISMISSED = 2
CLOSED_BY_CALL = 3


class Service:
    def __init__(self, record_path, markup):
        self.record_path = record_path
        self.capabilities = ["body", "actions"] + (["body-markup"] if markup else [])
        self.next_id = 1
        self.shown = set()
        self.connection = None

    def record(self, entry):
        with open(self.record_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def emit(self, name, args):
        self.connection.emit_signal(None, PATH, NAME, name, args)

    def close(self, nid, reason):
        if nid in self.shown:
            self.shown.discard(nid)
            self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, reason)))

    def call(self, connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "GetCapabilities":
            self.record({"call": method})
            return invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
        if method == "GetServerInformation":
            self.record({"call": method})
            return invocation.return_value(
                GLib.Variant("(ssss)", ("stand-in", "Morva tests", "1", "1.2")))
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = args
            nid = replaces if replaces in self.shown else self.next_id
            if nid == self.next_id:
                self.next_id += 1
            self.shown.add(nid)
            self.record({"call": method, "id": nid, "app_name": app_name, "replaces_id": replaces,
                         "app_icon": icon, "summary": summary, "body": body,
                         "actions": actions, "hints": {k: str(v) for k, v in hints.items()},
                         "sender": sender})
            return invocation.return_value(GLib.Variant("(u)", (nid,)))
        if method == "CloseNotification":
            (nid,) = args
            self.record({"call": method, "id": nid})
            self.close(nid, CLOSED_BY_CALL)
            return invocation.return_value(None)
        if method == "Invoke":
            nid, action = args
            self.record({"call": method, "id": nid, "action": action})
            # As the protocol has it, the leave to take the focus comes first (on X11 a
            # startup id whose time GTK reads).
            self.emit("ActivationToken", GLib.Variant("(us)", (nid, "morva-test_TIME0")))
            self.emit("ActionInvoked", GLib.Variant("(us)", (nid, action)))
            # As desktops do, a notification goes once it has been clicked.
            self.close(nid, DISMISSED)
            return invocation.return_value(None)
        if method == "Dismiss":
            (nid,) = args
            self.record({"call": method, "id": nid})
            self.close(nid, DISMISSED)
            return invocation.return_value(None)
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    service = Service(sys.argv[1], markup="--markup" in sys.argv[2:])
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()

    def on_bus(connection, name):
        service.connection = connection
        for interface in node.interfaces:
            connection.register_object(PATH, interface, service.call, None, None)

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
