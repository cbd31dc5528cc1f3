#!/usr/bin/python3
"""A recording desktop portal with only its Settings interface: owns org.freedesktop.portal.Desktop
on the session bus, answers the appearance setting `color-scheme` and writes every call it gets as
one JSON line ({"method", "namespace", "key"}).

    settings_portal.py RECORD_FILE READY_FILE [--scheme N] [--old]

--scheme is the value it starts with (0 no preference, 1 dark, 2 light; 0 by default). --old
behaves like a portal from before ReadOne: only Read, which answers the value inside one more
variant. The test changes the value through a method of the portal's own, TestSetColorScheme,
which emits SettingChanged as the portal does. Runs with Debian's python3 (it needs python3-gi)."""
import argparse
import json

from gi.repository import Gio, GLib

NAMESPACE, KEY = "org.freedesktop.appearance", "color-scheme"

READ_ONE = """
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>"""

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>%s
    <method name="TestSetColorScheme"><arg type="u" direction="in"/></method>
    <signal name="SettingChanged">
      <arg type="s"/><arg type="s"/><arg type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("record")
    ap.add_argument("ready")
    ap.add_argument("--scheme", type=int, default=0)
    ap.add_argument("--old", action="store_true")
    args = ap.parse_args()
    node = Gio.DBusNodeInfo.new_for_xml(XML % ("" if args.old else READ_ONE))
    state = {"scheme": args.scheme}

    def write(entry):
        with open(args.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def call(conn, sender, path, iface, method, params, invocation):
        if method == "TestSetColorScheme":
            (state["scheme"],) = params.unpack()
            conn.emit_signal(None, "/org/freedesktop/portal/desktop", iface, "SettingChanged",
                             GLib.Variant("(ssv)", (NAMESPACE, KEY,
                                                    GLib.Variant("u", state["scheme"]))))
            invocation.return_value(None)
            return
        namespace, key = params.unpack()
        write({"method": method, "namespace": namespace, "key": key})
        if (namespace, key) != (NAMESPACE, KEY):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
            return
        value = GLib.Variant("u", state["scheme"])
        if method == "Read":
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant("(v)", (value,)))

    def get_property(conn, sender, path, iface, name):
        return GLib.Variant("u", 1 if args.old else 2)

    def bus_up(conn, name):
        conn.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], call,
                             get_property, None)

    def name_acquired(conn, name):
        with open(args.ready, "w") as f:
            f.write("ready")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                     Gio.BusNameOwnerFlags.NONE, bus_up, name_acquired, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
