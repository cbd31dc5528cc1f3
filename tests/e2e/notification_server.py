#!/usr/bin/python3
"""A recording desktop notification service: owns org.freedesktop.Notifications on the session
bus and writes every Notify call it gets as one JSON line, with its arrival time on this
machine's clock ("t", time.time()).

    notification_server.py RECORD_FILE READY_FILE

Runs with Debian's python3 (it needs python3-gi). With --click ID it asks the running server to
invoke the default action of notification ID instead (through a method of its own)."""
import json
import sys
import time

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="TestInvokeDefault"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""


def main():
    record, ready = sys.argv[1], sys.argv[2]
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    state = {"next": 1}

    def call(conn, sender, path, iface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "veloran", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "TestInvokeDefault":
            (nid,) = params.unpack()
            conn.emit_signal(None, "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications", "ActionInvoked",
                             GLib.Variant("(us)", (nid, "default")))
            invocation.return_value(None)
        elif method == "Notify":
            arrived = time.time()
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            nid = state["next"]
            state["next"] += 1
            entry = {"t": arrived, "id": nid, "app_name": app, "replaces_id": replaces, "summary": summary,
                     "body": body, "actions": list(actions),
                     "hints": {k: (v if isinstance(v, (str, int, float, bool)) else str(v))
                               for k, v in hints.items()}}
            with open(record, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
            invocation.return_value(GLib.Variant("(u)", (nid,)))

    def acquired(conn, name):
        with open(ready, "w") as f:
            f.write("ready")

    def bus_up(conn, name):
        conn.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None,
                             None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                     Gio.BusNameOwnerFlags.NONE, bus_up, acquired, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
