#!/usr/bin/python3
"""A tray host that keeps reading one tray icon, timed: for SECONDS it reads the icon's menu
layout (GetLayout) and its pixels (IconPixmap) over and over on one bus connection, while a
second connection asks the icon for a small property (its Status) every 20 ms. Both are answered
by the application's main thread, so the second tells how long the first held it. Prints one JSON
object: what it read and the slowest answers in milliseconds. With CLICKS, it then reports that
many clicks on the first item of the menu in one EventGroup call, and adds its answer (the ids
of the events not taken) and how long it took.

    tray_reader.py SENDER ITEM_PATH MENU_PATH SECONDS [CLICKS]

Runs with Debian's python3 (it needs python3-gi)."""
import json
import struct
import sys
import threading
import time

from gi.repository import Gio, GLib


def connect():
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def timed(conn, dest, path, iface, method, args, reply):
    start = time.monotonic()
    out = conn.call_sync(dest, path, iface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 60000, None)
    return out, (time.monotonic() - start) * 1000


def png_size(data):
    data = bytes(data)
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return list(struct.unpack(">II", data[16:24]))


def main():
    sender, item, menu, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    reads, probes = connect(), connect()
    out = {"layouts": 0, "pixmap_reads": 0, "slowest_layout_ms": 0, "slowest_pixmap_ms": 0,
           "slowest_probe_ms": 0, "probes": 0}
    done = threading.Event()

    def probe():
        while not done.is_set():
            _, ms = timed(probes, sender, item, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Status")), "(v)")
            out["probes"] += 1
            out["slowest_probe_ms"] = max(out["slowest_probe_ms"], round(ms, 1))
            time.sleep(0.02)

    prober = threading.Thread(target=probe)
    prober.start()
    layout = pixmaps = None
    try:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            layout, ms = timed(reads, sender, menu, "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
            out["layouts"] += 1
            out["slowest_layout_ms"] = max(out["slowest_layout_ms"], round(ms, 1))
            pixmaps, ms = timed(reads, sender, item, "org.freedesktop.DBus.Properties", "Get",
                                GLib.Variant("(ss)", ("org.kde.StatusNotifierItem",
                                                      "IconPixmap")), "(v)")
            out["pixmap_reads"] += 1
            out["slowest_pixmap_ms"] = max(out["slowest_pixmap_ms"], round(ms, 1))
    finally:
        done.set()
        prober.join()
    # Unpacked once at the end: in the loop it would hold the interpreter from the probe.
    children = layout.unpack()[1][2]
    out["items"] = len(children)
    out["icon_sizes"] = sorted({json.dumps(png_size(c[1]["icon-data"]))
                                for c in children if "icon-data" in c[1]})
    out["pixmaps"] = [[w, h, len(data)] for w, h, data in pixmaps.unpack()[0]]
    if len(sys.argv) > 5:
        first = children[0][0]
        clicks = [(first, "clicked", GLib.Variant("i", 0), 0)] * int(sys.argv[5])
        errors, ms = timed(reads, sender, menu, "com.canonical.dbusmenu", "EventGroup",
                           GLib.Variant("(a(isvu))", (clicks,)), "(ai)")
        out.update({"clicked": first, "click_errors": errors.unpack()[0],
                    "event_group_ms": round(ms, 1)})
    print(json.dumps(out))


if __name__ == "__main__":
    main()
