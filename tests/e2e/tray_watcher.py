#!/usr/bin/python3
"""A recording tray: owns org.kde.StatusNotifierWatcher on the session bus and, for every item
that registers, reads what a desktop tray would show (its properties and its menu's layout) and
writes it as one JSON line.

    tray_watcher.py RECORD_FILE READY_FILE

Runs with Debian's python3 (it needs python3-gi)."""
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def labels(node):
    """The menu layout (id, properties, children) as nested {"id", "label", ...} entries."""
    ident, props, children = node
    entry = {"id": ident}
    for key in ("label", "type", "toggle-type", "toggle-state", "enabled", "children-display"):
        if key in props:
            entry[key] = props[key]
    if children:
        entry["items"] = [labels(c) for c in children]
    return entry


def main():
    record, ready = sys.argv[1], sys.argv[2]
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    items = []

    def write(entry):
        with open(record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def read_item(conn, sender, path):
        entry = {"sender": sender, "path": path}
        try:
            props = conn.call_sync(sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                                   GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)),
                                   GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 5000,
                                   None).unpack()[0]
            pixmaps = props.get("IconPixmap", [])
            entry.update({
                "id": props.get("Id"), "title": props.get("Title"),
                "status": props.get("Status"), "category": props.get("Category"),
                "tooltip": list(props.get("ToolTip", ())),
                "menu": props.get("Menu"), "itemIsMenu": props.get("ItemIsMenu"),
                "icons": [{"width": w, "height": h, "argb": list(data[:8]),
                           "bytes": len(data)} for w, h, data in pixmaps],
            })
            if entry["menu"] and entry["menu"] != "/NO_DBUSMENU":
                _, layout = conn.call_sync(
                    sender, entry["menu"], "com.canonical.dbusmenu", "GetLayout",
                    GLib.Variant("(iias)", (0, -1, [])), GLib.VariantType("(u(ia{sv}av))"),
                    Gio.DBusCallFlags.NONE, 5000, None).unpack()
                entry["layout"] = labels(layout)
        except GLib.Error as e:
            entry["error"] = e.message
        write(entry)
        return False

    def call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            item_path = service if service.startswith("/") else "/StatusNotifierItem"
            items.append(sender + item_path)
            invocation.return_value(None)
            conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (sender + item_path,)))
            # Read it once the registration has been answered, as a tray would.
            GLib.idle_add(read_item, conn, sender, item_path)
        else:
            invocation.return_value(None)

    def get_property(conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def acquired(conn, name):
        with open(ready, "w") as f:
            f.write("ready")

    def bus_up(conn, name):
        conn.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get_property,
                             None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                     Gio.BusNameOwnerFlags.NONE, bus_up, acquired, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
