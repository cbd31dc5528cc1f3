"""Helpers the cases of several features use: the menu bar as exported on the bus, the page's
reports in its order, clicks in the page and the popups they open, the zoom page, and what a
test build traced of the window's strips and notes, and the toolkit the application was built
against."""
import re
import subprocess
import time


def exported_menus(env):
    """The menu bar as the application exports it on the session bus, as gdbus prints it."""
    return env.run("gdbus", "call", "--session", "--dest", env.identifier,
                   "--object-path", env.bus_path() + "/menus/menubar",
                   "--method", "org.gtk.Menus.Start", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]")


def menus_on_bus(env):
    """The labels of the exported menu bar."""
    return re.findall(r"'label': <'([^']*)'>", exported_menus(env))


def in_order(reports):
    """What the page reported, in the order the page numbered it."""
    return [r["data"] for r in sorted(reports, key=lambda r: r["data"]["n"])]


def click(env, bar, point, button=1, modifier=None):
    x, y = int(point["x"]), int(point["y"]) + bar
    env.x("xdotool", "mousemove", "--sync", str(x), str(y))
    if modifier:
        env.x("xdotool", "keydown", modifier)
    env.x("xdotool", "click", str(button))
    if modifier:
        env.x("xdotool", "keyup", modifier)
    time.sleep(0.25)


def other_page_layout(env, app):
    """The layout a page of another origin reported once the strip naming its site is there, and
    how far below the window's top that page starts (the strip takes room from the page, or the
    window grows by it)."""
    env.wait_report("other-layout")
    env.wait(lambda: traced(env, app, "origin strip"), 10, "the strip above the page")
    time.sleep(0.5)
    layout = env.reports("other-layout")[-1]["data"]
    return layout, env.main_window()[3] - layout["innerHeight"]


def popups(env, main):
    """The application's mapped windows other than `main`: (x, y, width, height) on the screen."""
    out = []
    for wid, _, _, _ in env.app_windows():
        if wid == main:
            continue
        info = env.x("xwininfo", "-id", wid)
        geometry = [int(re.search(r"%s:\s+(-?\d+)" % k, info).group(1)) for k in
                    ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        out.append(tuple(geometry))
    return out


def heard_phase(env, text):
    """Sets the phase and waits for the page to say it heard it (a new report, not an old one)."""
    def heard():
        return [r for r in env.reports("phase") if r["top"] and r["data"]["text"] == text]
    before = len(heard())
    env.set_phase(text)
    env.wait(lambda: len(heard()) > before, 10, "the page to hear %r" % text)


def css_width(level):
    """The page's innerWidth in the 1120 pixels wide content area at a zoom level."""
    return 1120 / level


def page_widths(env):
    return [r["data"]["innerWidth"] for r in env.reports("size") if r["top"]]


def zoom_by(env, act, level, what):
    """Does `act` and waits for the page to report its width at `level`."""
    before = len(page_widths(env))
    act()
    env.wait(lambda: len(page_widths(env)) > before and
             abs(page_widths(env)[-1] - css_width(level)) <= 1, 10,
             "%s to zoom to %s (the page's widths %s)" % (what, level, page_widths(env)[-4:]))


def open_zoom_page(env, phase):
    """Launches the application on the zoom page and moves that on to `phase`."""
    app = env.launch()
    env.wait_report("load", where=lambda r: r["top"])
    wid = env.main_window()[0]
    heard_phase(env, phase)
    return app, wid


def traced(env, app, what):
    """What a test build traced of one of the window's strips or notes, in order."""
    return re.findall(r"^%s: (.*)$" % re.escape(what), env.stderr_of(app), re.M)


def toolkit_versions():
    """The GTK and WebKitGTK versions the application was built against, as tuples of ints."""
    def version(module):
        out = subprocess.run(["pkg-config", "--modversion", module], capture_output=True,
                             text=True, check=True).stdout
        return tuple(int(v) for v in out.strip().split("."))
    return version("gtk4"), version("webkitgtk-6.0")
