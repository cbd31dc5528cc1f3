#!/usr/bin/python3
"""A recording desktop notification service: owns org.freedesktop.Notifications on the session
bus and writes every Notify call it gets as one JSON line, with its arrival time on this
machine's clock ("t", time.time()).

    notification_server.py RECORD_FILE READY_FILE [--body-markup] [--gnome]

--body-markup advertises the `body-markup` capability. --gnome behaves like GNOME Shell as well:
it owns org.gtk.Notifications too and refuses AddNotification for an application without an
installed desktop entry (looked up as the desktop does, over the XDG data folders); the ones it
takes are recorded with "via": "org.gtk.Notifications".

Runs with Debian's python3 (it needs python3-gi). The test invokes a notification's default
action through a method of the server's own, TestInvokeDefault."""
import argparse
import json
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
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
    </method>
    <method name="RemoveNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>
"""


def plain(value):
    return value if isinstance(value, (str, int, float, bool)) else str(value)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("record")
    ap.add_argument("ready")
    ap.add_argument("--body-markup", action="store_true")
    ap.add_argument("--gnome", action="store_true")
    args = ap.parse_args()
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    state = {"next": 1}
    capabilities = ["actions", "body"] + (["body-markup"] if args.body_markup else [])

    def write(entry):
        with open(args.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def call(conn, sender, path, iface, method, params, invocation):
        if method == "AddNotification":
            app_id, nid, data = params.unpack()
            if Gio.DesktopAppInfo.new(app_id + ".desktop") is None:
                invocation.return_dbus_error("org.gtk.Notifications.InvalidApp",
                                             "The app by ID \"%s\" could not be found" % app_id)
                return
            write({"t": time.time(), "via": "org.gtk.Notifications", "app_id": app_id, "id": nid,
                   "summary": data.get("title", ""), "body": data.get("body", ""),
                   "default_action": data.get("default-action", "")})
            invocation.return_value(None)
        elif method == "RemoveNotification":
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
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
            write({"t": arrived, "via": "org.freedesktop.Notifications", "id": nid, "app_name": app,
                   "replaces_id": replaces, "app_icon": icon, "summary": summary, "body": body,
                   "actions": list(actions), "hints": {k: plain(v) for k, v in hints.items()}})
            invocation.return_value(GLib.Variant("(u)", (nid,)))

    names = ["org.freedesktop.Notifications"] + (["org.gtk.Notifications"] if args.gnome else [])
    acquired = set()

    def name_acquired(conn, name):
        acquired.add(name)
        if len(acquired) == len(names):
            with open(args.ready, "w") as f:
                f.write("ready")

    def bus_up(conn, name):
        if name == names[0]:
            conn.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None,
                                 None)
        else:
            conn.register_object("/org/gtk/Notifications", node.interfaces[1], call, None, None)

    for name in names:
        Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, bus_up,
                         name_acquired, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
