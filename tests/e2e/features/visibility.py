"""Visibility: a minimised or covered window hides its page, which paints at once when it is seen
again; a window partly covered or covered on another workspace stays visible, and a covered one
keeps playing its sound; a window minimised from its menu hides its page under Wayland too."""
import ctypes
import re
import time

from cases import case
from features.shared import toolkit_versions
from harness import PlainWindow, Skip, check


def managed_window(env):
    """The application's window as the window manager lists it (its client window)."""
    def listed():
        out = env.x("xprop", "-root", "_NET_CLIENT_LIST")
        return re.findall(r"0x[0-9a-f]+", out.split("#", 1)[-1]) if "#" in out else None
    return env.wait(listed, 15, "the window manager's client list")[0]


PAGE_COLOUR = "#3366cc"  # the visibility scenario's page


UNDRAWN = "#000000"  # Xvfb's screen, where no window has drawn


def screen_colour(env, wid, x, y):
    """The colour at (x, y) of window `wid` as the screen shows it, or None while the window is
    not on the screen (minimised). Works under a window manager, which moves the window."""
    info = env.x("xwininfo", "-id", wid)
    if "IsViewable" not in info:
        return None
    left, top = (int(re.search(r"Absolute upper-left %s:\s+(-?\d+)" % k, info).group(1))
                 for k in ("X", "Y"))
    out = env.x("import", "-window", "root", "-crop", "1x1+%d+%d" % (left + x, top + y),
                "-depth", "8", "txt:-")
    m = re.search(r"#([0-9A-Fa-f]{6})\b", out)
    return "#" + m.group(1).lower() if m else None


@case(scenario="visibility")
def a_minimised_window_hides_the_page_which_paints_at_once_when_restored(env):
    # The engine follows the window's toplevel state by itself (GTK's minimised state; GTK 4.12
    # and later also set the suspended state there): the case holds it to what a page must see.
    env.start_window_manager()
    app = env.launch()
    ready = env.wait_report("ready")[0]["data"]
    check(ready["state"] == "visible", "the page starts %r" % ready)
    wid = managed_window(env)
    page = (300, 300)  # in the page, below the menu bar
    env.wait(lambda: screen_colour(env, wid, *page) == PAGE_COLOUR, 10, "the page on the screen")

    env.x("xdotool", "windowminimize", "--sync", wid)
    check("_NET_WM_STATE_HIDDEN" in env.x("xprop", "-id", wid, "_NET_WM_STATE"),
          "the window manager did not minimise the window")
    hidden = env.wait_report("visibility", where=lambda r: r["data"]["state"] == "hidden")[0]
    check(hidden["data"]["hidden"] is True, "document.hidden: %r" % hidden)
    time.sleep(1.5)  # some 100 animation frames, were the page still drawn

    env.x("xdotool", "windowactivate", "--sync", wid)
    # From the first moment the window is back on the screen until the page has drawn a frame,
    # the screen shows the page: never an empty window.
    shown_colours = []

    def drawn_and_on_screen():
        shown_colours.append(screen_colour(env, wid, *page))
        return env.reports("painted") and shown_colours[-1] not in (None, UNDRAWN)
    env.wait(drawn_and_on_screen, 10, "the restored window on the screen")
    shown = env.wait_report("visibility", where=lambda r: r["data"]["state"] == "visible")[0]
    check(shown["data"]["hidden"] is False, "document.hidden: %r" % shown)
    check(shown["data"]["frames"] - hidden["data"]["frames"] <= 1,
          "the page drew %d frames while minimised" %
          (shown["data"]["frames"] - hidden["data"]["frames"]))
    painted = env.wait_report("painted")[0]["data"]
    check(painted["after"] < 500, "the first frame came %d ms after the page was shown" %
          painted["after"])
    # A window mapped again shows nothing of its own until GTK has drawn it (X keeps no contents
    # of an unmapped window, so Xvfb's black screen shows through); an empty web view would show
    # the window's light background.
    drawn = [c for c in shown_colours if c not in (None, UNDRAWN)]
    check(drawn and set(drawn) == {PAGE_COLOUR}, "the restored window showed %s" % shown_colours)


class Cover:
    """A plain window of another program (its own X connection), managed by the window manager
    and placed over the screen at (x, y), width x height; `close()` takes it away."""

    def __init__(self, env, x, y, width, height, desktop=None):
        def on_another_workspace(wid):
            # Mapped straight on to another workspace, never shown on this one.
            env.x("xprop", "-id", wid, "-f", "_NET_WM_DESKTOP", "32c", "-set", "_NET_WM_DESKTOP",
                  str(desktop))
        self.window = PlainWindow(env.env["DISPLAY"], x, y, width, height,
                                  on_another_workspace if desktop is not None else None)
        self.id = self.window.id
        env.wait(lambda: self.id in managed_windows(env), 10, "the cover managed")
        env.x("xdotool", "windowmove", "--sync", self.id, str(x), str(y))
        env.x("xdotool", "windowsize", "--sync", self.id, str(width), str(height))
        if desktop is None:
            env.x("xdotool", "windowactivate", "--sync", self.id)
        self.window.sync()

    def close(self):
        self.window.close()


def managed_windows(env):
    out = env.x("xprop", "-root", "_NET_CLIENT_LIST")
    return re.findall(r"0x[0-9a-f]+", out.split("#", 1)[-1]) if "#" in out else []


def visible_page_under_a_window_manager(env):
    """Starts the window manager and the application on the visibility page; (window, point in
    the page) once the page is on the screen."""
    env.start_window_manager()
    env.launch()
    ready = env.wait_report("ready")[0]["data"]
    check(ready["state"] == "visible", "the page starts %r" % ready)
    wid = managed_window(env)
    page = (300, 300)  # in the page, below the menu bar
    env.wait(lambda: screen_colour(env, wid, *page) == PAGE_COLOUR, 10, "the page on the screen")
    env.x("xdotool", "windowmove", "--sync", wid, "100", "100")
    return wid, page


def engine_heap_period_exported():
    """Whether the engine's JavaScriptCore library lets its heap's period be set (WebKitGTK 2.50
    does, later builds keep it to themselves)."""
    try:
        return hasattr(ctypes.CDLL("libjavascriptcoregtk-6.0.so.1"),
                       "pas_scavenger_period_in_milliseconds")
    except OSError:
        return False


def heap_periods(env, app):
    """The heap periods the application and its web process set, in order: [(process, ms)]."""
    return [(m.group(1), float(m.group(2))) for m in re.finditer(
        r"^heap period: (application|web process) ([0-9.]+) ms$", env.stderr_of(app), re.M)]


@case(scenario="visibility")
def a_covered_window_hides_the_page_which_paints_at_once_when_uncovered(env):
    wid, page = visible_page_under_a_window_manager(env)
    app = env.apps[-1]
    exported = engine_heap_period_exported()
    # Before the window first showed, its page may have been hidden for a moment.
    before = len(heap_periods(env, app))
    width, height = (int(v) for v in env.x("xdotool", "getdisplaygeometry").split())
    covered_at = time.time()
    cover = Cover(env, 0, 0, width, height)
    hidden = env.wait_report("visibility", 10, where=lambda r: r["data"]["state"] == "hidden")[0]
    took = time.time() - covered_at
    check(took < 1.0, "the page read hidden %.2f s after it was covered" % took)
    check(hidden["data"]["hidden"] is True, "document.hidden: %r" % hidden)
    time.sleep(1.5)  # some 100 animation frames, were the page still drawn
    # While it cannot be seen, both processes' heaps look for memory to hand back once a second.
    slow = [("application", 1000.0), ("web process", 1000.0)]
    if exported:
        env.wait(lambda: sorted(heap_periods(env, app)[before:]) == slow, 5, "both heaps slowed")
    else:
        check(not heap_periods(env, app), "heap periods set: %s" % heap_periods(env, app))

    cover.close()
    shown_colours = []

    def drawn_and_on_screen():
        shown_colours.append(screen_colour(env, wid, *page))
        return env.reports("painted") and shown_colours[-1] not in (None, UNDRAWN)
    env.wait(drawn_and_on_screen, 10, "the uncovered page drawn")
    shown = env.wait_report("visibility", where=lambda r: r["data"]["state"] == "visible")[0]
    check(shown["data"]["frames"] - hidden["data"]["frames"] <= 1,
          "the page drew %d frames while covered" %
          (shown["data"]["frames"] - hidden["data"]["frames"]))
    painted = env.wait_report("painted")[0]["data"]
    check(painted["after"] < 100, "the first frame came %d ms after the page was shown" %
          painted["after"])
    # The window stays mapped under the cover, so the screen keeps what it showed: whatever shows
    # from the moment it is uncovered must be the page, never an empty view.
    drawn = [c for c in shown_colours if c not in (None, UNDRAWN)]
    check(drawn and set(drawn) == {PAGE_COLOUR}, "the uncovered window showed %s" % shown_colours)
    if exported:
        # Seen again, each takes the engine's own period back.
        env.wait(lambda: len(heap_periods(env, app)) == before + 4, 5,
                 "both heaps back at their pace")
        back = heap_periods(env, app)[before + 2:]
        check(sorted(p for p, _ in back) == ["application", "web process"]
              and all(ms < 1000.0 for _, ms in back), "the heaps' periods: %s" % back)


@case(scenario="playing")
def a_covered_window_keeps_playing_its_sound(env):
    # Hidden is not paused: a call or a reminder's sound goes on while other windows cover it.
    wid, page = visible_page_under_a_window_manager(env)
    env.x("xdotool", "mousemove", "--window", wid, str(page[0]), str(page[1]), "click", "1")
    env.wait_report("playing", 10)
    width, height = (int(v) for v in env.x("xdotool", "getdisplaygeometry").split())
    cover = Cover(env, 0, 0, width, height)
    env.wait_report("visibility", 10, where=lambda r: r["data"]["state"] == "hidden")
    start = len(env.reports("played"))
    time.sleep(3.5)
    while_covered = [r["data"] for r in env.reports("played")[start:]
                     if r["data"]["state"] == "hidden"]
    cover.close()
    check(len(while_covered) >= 2, "the page's reports while covered: %s" % while_covered)
    check(not any(r["paused"] for r in while_covered), "paused while covered: %s" % while_covered)
    gone = while_covered[-1]["seconds"] - while_covered[0]["seconds"]
    check(gone >= 1.5, "the sound played %.2f s in the last %d s covered" %
          (gone, len(while_covered) - 1))
    check(not env.reports("audio-error"), "audio errors: %s" % env.reports("audio-error"))


@case(scenario="visibility")
def a_window_partly_covered_or_covered_on_another_workspace_stays_visible(env):
    wid, page = visible_page_under_a_window_manager(env)
    width, height = (int(v) for v in env.x("xdotool", "getdisplaygeometry").split())

    def stays_visible(what):
        start = len(env.reports("visibility"))
        time.sleep(1.5)
        changes = env.reports("visibility")[start:]
        check(not changes, "%s: the page read %s" % (what, [c["state"] for c in changes]))

    # Over all but a strip of the page at the window's right.
    info = env.x("xwininfo", "-id", wid)
    right = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)) + \
        int(re.search(r"Width:\s+(\d+)", info).group(1))
    partly = Cover(env, 0, 0, right - 40, height)
    stays_visible("covered but for a strip")
    partly.close()

    elsewhere = Cover(env, 0, 0, width, height, desktop=1)
    stays_visible("a full-screen window on another workspace")

    # Its own workspace out of sight hides it; back, it is visible again.
    env.x("xdotool", "set_desktop", "1")
    hidden = env.wait_report("visibility", 10, where=lambda r: r["data"]["state"] == "hidden")
    check(hidden, "no hidden report on another workspace")
    env.x("xdotool", "set_desktop", "0")
    env.wait_report("visibility", 10, where=lambda r: r["data"]["state"] == "visible")
    elsewhere.close()


@case(scenario="visibility", wayland=True)
def a_window_minimised_from_its_menu_hides_the_page(env):
    # Under Wayland the compositor tells no client it is minimised: before GTK 4.12 the program
    # reads it from the frame callbacks the compositor holds back, which Weston does for a window
    # it has minimised. From 4.12 on the toplevel's suspended state tells, which Weston sends not.
    if env.display == "x11":
        env.start_window_manager()
    elif toolkit_versions()[0] >= (4, 12):
        raise Skip("with GTK %s the compositor's suspended state tells, and Weston sends none"
                   % ".".join(map(str, toolkit_versions()[0])))
    env.launch()
    ready = env.wait_report("ready")[0]["data"]
    check(ready["state"] == "visible", "the page starts %r" % ready)
    if env.display == "x11":
        managed_window(env)
    else:
        env.main_window()
    start = len(env.reports("visibility"))
    time.sleep(1.5)  # the page animating in a window that is seen stays visible
    check(not env.reports("visibility")[start:],
          "the shown page read %s" % [r["data"]["state"] for r in env.reports("visibility")])

    minimised_at = time.time()
    env.activate("minimize")
    hidden = env.wait_report("visibility", 10, where=lambda r: r["data"]["state"] == "hidden")[0]
    took = time.time() - minimised_at
    check(took < 2.0, "the page read hidden %.2f s after the window was minimised" % took)
    check(hidden["data"]["hidden"] is True, "document.hidden: %r" % hidden)
