"""The window and start-up: the window on the variant's address with its menu bar, a second
launch handing over to the running one, the stops without a display or without the page bridge,
and the demo workspace in the window."""
import os
import re
import shutil
import subprocess
import time

from cases import case
from features.shared import exported_menus, menus_on_bus
from harness import check


def loads(env, path):
    return [r for r in env.reports("load") if r["href"] == env.origin + path]


def menu_accelerators(env):
    """The shortcut the exported menu shows next to each item: {label: accelerator}."""
    return {label: accel for accel, label in
            re.findall(r"'accel': <'([^']*)'>, 'label': <'([^']*)'>", exported_menus(env))}


@case(wayland=True, every_variant=True)
def window_opens_on_the_variants_address(env):
    app = env.launch()
    load = env.wait_report("load", where=lambda r: r["top"])[0]
    check(load["href"] == env.address, "opened %s" % load["href"])
    data = load["data"]
    check((data["innerWidth"], data["innerHeight"]) == (1120, 780),
          "content area %sx%s" % (data["innerWidth"], data["innerHeight"]))

    wid, title, width, height = env.main_window()
    check(title == env.product, "window title %r" % title)
    check(width == 1120, "window width %d" % width)
    # The menu bar sits above the web view, under Wayland below the window's own title bar.
    bar = height - 780
    check(0 < bar < 80, "window height %d for a 780 high content area" % height)
    min_width, min_height = env.min_size(wid)
    check(min_height == 560 + bar, "minimum height %d" % min_height)
    if env.display == "x11":
        check(min_width == 380, "minimum width %d" % min_width)
        icon = env.x("xprop", "-id", wid, "_NET_WM_ICON")
        check("Icon (32 x 32)" in icon, "default window icon: " + icon[:200])
    else:
        # The title bar GTK draws itself may need more than the content's minimum; the window's
        # icon comes from the desktop entry its application id names.
        check(380 <= min_width < 500, "minimum width %d" % min_width)
    check(len(env.app_windows()) == 1, "windows: %s" % env.app_windows())

    labels = menus_on_bus(env)
    for wanted in (env.product, "File", "Edit", "View", "Window", "Help",
                   "About " + env.product, "Quit " + env.product, "C_lose Window", "Cu_t",
                   "_Copy", "_Paste", "Select _All", "Undo", "Redo", "Toggle Full Screen",
                   "_Minimize", "Zoom"):
        check(wanted in labels, "menu item %r missing from %s" % (wanted, labels))
    check("Services" not in labels and "Hide Others" not in labels, "mac-only items: %s" % labels)
    shown = menu_accelerators(env)
    for label, accel in (("Quit " + env.product, "<Primary>q"), ("C_lose Window", "<Primary>w"),
                         ("Undo", "<Primary>z"), ("Select _All", "<Primary>a"),
                         ("Toggle Full Screen", "F11"), ("_Minimize", "<Primary>m")):
        check(shown.get(label) == accel, "%r shows %r" % (label, shown.get(label)))

    if env.display == "x11":
        env.keys("ctrl+w", window=wid)
    else:
        env.activate("close-window")
    check(env.exit_status(app) == 0, "closing the window should exit 0")


@case(wayland=True, every_variant=True)
def a_second_launch_presents_the_running_window(env):
    first = env.launch()
    env.wait_report("load")
    env.main_window()
    second = env.launch()
    check(env.exit_status(second, timeout=20) == 0, "the second launch should hand over and exit 0")
    time.sleep(1)
    check(first.poll() is None, "the first instance ended")
    check(len(env.app_windows()) == 1, "windows: %s" % env.app_windows())
    check(len(loads(env, env.address[len(env.origin):])) == 1, "the start-up hook ran again")


@case(wayland=True)
def no_display_is_a_fatal_stop(env):
    # Under Wayland GTK also tries the default socket name, which the harness's Weston avoids.
    app = env.launch(drop_env=("DISPLAY", "WAYLAND_DISPLAY"))
    status = env.exit_status(app, timeout=20)
    err = env.stderr_of(app)
    check(status == 101, "exit status %s, stderr: %s" % (status, err))
    check("error while running Veloran desktop: cannot open display" in err, "stderr: " + err)
    check(not env.reports(), "a page was loaded")


@case()
def a_moved_executable_without_its_page_bridge_stops_with_a_clear_error(env):
    moved = os.path.join(env.dir, "moved", "veloran-calendar")
    os.makedirs(os.path.dirname(moved))
    shutil.copy2(env.app, moved)
    env.app = moved
    app = env.launch()
    status = env.exit_status(app, timeout=20)
    err = env.stderr_of(app)
    check(status == 101, "exit status %s, stderr: %s" % (status, err))
    check("error while running Veloran desktop: the page bridge libveloran-bridge.so is missing: "
          "it was looked for in " + os.path.join(env.dir, "moved", "web-extensions") in err,
          "stderr: " + err)
    check(not env.reports(), "the application ran without its bridge")


@case(server=False, wayland=True, every_variant=True)
def the_demo_workspace_opens_in_the_window(env):
    here = os.path.dirname(os.path.abspath(__file__))
    demo = subprocess.Popen(["python3", os.path.join(here, "..", "..", "..", "demo", "server.py"),
                             "--port", str(env.port), "--cert", env.cert, "--key", env.key],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    env.procs.append(demo)
    check("demo workspace on" in demo.stdout.readline().decode(), "the demo server did not start")
    app = env.launch()
    env.main_window()
    # The demo page asks the desktop for the application's name, version and identifier.
    for op in ("name", "version", "identifier"):
        env.wait(lambda: "admitted plugin:app|%s from %s" % (op, env.address) in
                 env.stderr_of(app), 20, "the demo page's call of %s" % op)
    bar = env.main_window()[3] - 780
    # Each variant's demo page has a header of its own colour.
    brand = {"calendar": "#173e63", "chat": "#0f4c47", "workspace": "#2b2a6e"}[env.variant]
    env.wait(lambda: env.pixel(300, bar + 10) == brand, 10, "the demo page on screen")
