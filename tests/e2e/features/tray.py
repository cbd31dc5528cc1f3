"""Tray icons: an icon in the desktop's tray with its clicks and menu, and a menu of a thousand
items."""
import json
import os
import shutil
import subprocess
import time

from cases import case
from harness import check


@case(scenario="tray")
def a_tray_icon_reaches_the_desktops_tray_and_its_clicks_the_page(env):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    icons = os.path.join(env.home, ".local/share", env.identifier, "icons")
    os.makedirs(icons)
    shutil.copy(os.path.join(source, "icons-calendar", "32x32.png"), os.path.join(icons, "tray.png"))
    env.launch()
    early = env.wait_report("without-watcher")[0]["data"]
    check(early == {"error": "there is no StatusNotifierWatcher on the session bus: this desktop "
                             "shows no tray icons"}, "without a tray: %s" % early)
    env.start_tray_watcher()
    env.set_phase("watcher")
    made = env.wait_report("tray-made")[0]["data"]
    files = env.wait_report("files")[0]["data"]
    check(files["own"].get("value", {}).get("width") == 32, "own file: %s" % files["own"])
    check(files["system"] == {"error": "`/etc/hostname` is outside the application's data and "
                                       "cache folders, the only ones images are read from"},
          "system file: %s" % files["system"])
    tray = made["tray"].get("value")
    check(tray is not None and tray["id"] == "agenda", "tray|new: %s" % made["tray"])
    item = env.wait(lambda: env.tray_items(), 10, "the tray to see the icon")[0]
    check("error" not in item, "reading the item: %s" % item)
    check((item["id"], item["title"], item["status"], item["tooltip"][2]) ==
          ("agenda", "Veloran Agenda", "Active", "3 events today"), "item: %s" % item)
    check(item["icons"] == [{"width": 16, "height": 16, "argb": [255, 255, 0, 0] * 2,
                             "bytes": 16 * 16 * 4}], "icon: %s" % item["icons"])
    menu = item["layout"]["items"]
    check([(m["label"], m.get("toggle-type"), m.get("toggle-state")) for m in menu] ==
          [("Show Calendar", None, None), ("Mute", "checkmark", 1)], "menu: %s" % menu)

    # What the tray sends when the user clicks the icon, and when they choose from its menu.
    gdbus = ["gdbus", "call", "--session", "--dest", item["sender"], "--object-path"]
    env.run(*gdbus, item["path"], "--method", "org.kde.StatusNotifierItem.Activate", "12", "34")
    got = env.wait_report("tray-event")[0]["data"]
    check(got == {"id": "agenda", "rid": tray["rid"], "type": "Activate",
                  "position": {"x": 12, "y": 34}}, "click: %s" % got)
    env.run(*gdbus, item["menu"], "--method", "com.canonical.dbusmenu.Event", str(menu[0]["id"]),
          "clicked", "<0>", "0")
    got = env.wait_report("menu-event")[0]["data"]
    check(got == {"id": "show", "rid": made["show"]["rid"]}, "menu choice: %s" % got)


@case(scenario="tray_load")
def a_tray_menu_of_a_thousand_items_sharing_one_large_image_keeps_the_window_answering(env):
    # A host reading the menu and the icon over and over holds the main thread for no longer than
    # a few milliseconds a call; 500 ms is a generous bound (scaling and encoding each item's
    # 2048x2048 picture on every read took minutes). So does a flood of clicks in one call.
    items = 1000
    env.start_tray_watcher()
    env.set_phase("make %d" % items)
    env.launch()
    made = env.wait_report("tray-made", timeout=60)[0]["data"]
    check((made.get("items"), made.get("width")) == (items, 2048), "made: %s" % made)
    item = env.wait(lambda: env.tray_items(), 30, "the tray to see the icon")[0]
    check("error" not in item and len(item["layout"]["items"]) == items, "the tray read: %s" %
          {k: v for k, v in item.items() if k != "layout"})
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tray_reader.py")
    r = subprocess.run(["/usr/bin/python3", reader, item["sender"], item["path"], item["menu"],
                        "5", "20000"], env=env.env, capture_output=True, text=True, timeout=100)
    check(r.returncode == 0, "tray_reader.py: %s" % r.stderr[-3000:])
    got = json.loads(r.stdout)
    print("tray reads: %s" % json.dumps(got))
    check(got["items"] == items and got["icon_sizes"] == ["[16, 16]"], "the menu read: %s" % got)
    check(got["pixmaps"] and max(max(w, h) for w, h, _ in got["pixmaps"]) == 48 and
          all(n == w * h * 4 for w, h, n in got["pixmaps"]), "the icon read: %s" % got["pixmaps"])
    for what in ("layout", "pixmap", "probe"):
        check(got["slowest_%s_ms" % what] < 500, "the slowest %s answer: %s" % (what, got))

    # One call clicking one item twenty thousand times chooses it once, and soon.
    check(got["click_errors"] == [] and got["event_group_ms"] < 500, "EventGroup: %s" % got)
    choice = env.wait_report("menu-event")[0]["data"]
    check(choice == {"id": "item-0", "rid": got["clicked"]}, "the choice: %s" % choice)
    time.sleep(1)
    check(len(env.reports("menu-event")) == 1, "choices: %s" % env.reports("menu-event")[:5])
