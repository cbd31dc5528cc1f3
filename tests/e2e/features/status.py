"""What the window says about its page: the origin strip, the link status, the zoom note and the
full-screen note."""
import time

from cases import case
from features.shared import heard_phase, open_zoom_page, traced, zoom_by
from harness import check


def heights_at(env, prefix):
    """The heights the top-level pages whose address starts with `prefix` reported."""
    return [r["data"]["innerHeight"] for r in env.reports("size")
            if r["top"] and r["href"].startswith(prefix)]


def workspace_height(env):
    """The workspace's first height. Each report is a request of its own, so it may come in after
    the layout."""
    return env.wait(lambda: heights_at(env, env.calendar), 10, "the workspace's height")[-1]


@case(scenario="status")
def a_page_of_another_site_is_named_above_it_until_the_workspace_is_back(env):
    app = env.launch()
    env.wait_report("layout")
    full = workspace_height(env)
    time.sleep(0.5)
    check(traced(env, app, "origin strip") == [], "a strip on the workspace: %s" %
          traced(env, app, "origin strip"))

    # Another origin over HTTPS (the test certificate holds for 127.0.0.1 too): its host and
    # port, secure, in a strip that takes room from the page.
    steps = [("away", "https://127.0.0.1:%d/" % env.port, "127.0.0.1:%d secure" % env.port),
             ("plain", "http://127.0.0.1:%d/" % env.plain_port,
              "127.0.0.1:%d not secure" % env.plain_port)]
    for phase, prefix, shown in steps:
        env.set_phase(phase)
        env.wait(lambda: traced(env, app, "origin strip")[-1:] == [shown], 15,
                 "the strip to show %r (%s)" % (shown, traced(env, app, "origin strip")))
        env.wait(lambda: heights_at(env, prefix) and heights_at(env, prefix)[-1] < full, 10,
                 "the strip to take room above the page (%s of %d)" %
                 (heights_at(env, prefix), full))

    # Back on the workspace the strip goes, and the page has its room back.
    env.set_phase("home")
    env.wait(lambda: traced(env, app, "origin strip")[-1:] == ["hidden"], 15,
             "the strip to go (%s)" % traced(env, app, "origin strip"))
    home = env.calendar + "?home"
    env.wait(lambda: heights_at(env, home) and heights_at(env, home)[-1] == full, 10,
             "the page's height back (%s of %d)" % (heights_at(env, home), full))
    check(len(traced(env, app, "origin strip")) == 3, "%s" % traced(env, app, "origin strip"))


@case(scenario="status")
def the_address_of_a_link_under_the_pointer_shows_at_the_bottom_until_it_leaves(env):
    app = env.launch()
    layout = env.wait_report("layout")[0]["data"]
    _, _, _, height = env.main_window()
    bar = height - workspace_height(env)
    corner = (4, height - 6)  # inside the bubble at the page's bottom-left corner
    page = env.pixel(*corner)
    check(page == "#ffffff", "the page's corner is %s" % page)

    # The address as a user reads it: no name or password, the é as itself.
    shown = env.calendar + "second.html?caf\u00e9"
    env.x("xdotool", "mousemove", "--sync", str(int(layout["link"]["x"])),
          str(int(layout["link"]["y"]) + bar))
    env.wait(lambda: traced(env, app, "link status")[-1:] == [shown], 10,
             "the link's address (%s)" % traced(env, app, "link status"))
    env.wait(lambda: env.pixel(*corner) != page, 5, "the bubble on screen")
    check("hunter2" not in env.stderr_of(app), "the password was shown")

    env.x("xdotool", "mousemove", "--sync", str(int(layout["blank"]["x"])),
          str(int(layout["blank"]["y"]) + bar))
    env.wait(lambda: traced(env, app, "link status")[-1:] == ["hidden"], 10,
             "the bubble to go (%s)" % traced(env, app, "link status"))
    env.wait(lambda: env.pixel(*corner) == page, 5, "the page's corner back")
    check(traced(env, app, "link status") == [shown, "hidden"],
          "%s" % traced(env, app, "link status"))


@case(scenario="zoom")
def a_zoom_change_shows_the_new_level_for_a_moment(env):
    app, wid = open_zoom_page(env, "pass")

    def notes():
        return traced(env, app, "zoom note")

    def shown_then_hidden(act, level, text):
        before = len(notes())
        started = time.time()
        zoom_by(env, act, level, text)
        env.wait(lambda: notes()[before:] == [text], 5, "the note %r (%s)" % (text, notes()))
        env.wait(lambda: notes()[before:] == [text, "hidden"], 5, "the note %r to go" % text)
        took = time.time() - started
        check(1.2 <= took <= 3.5, "the note %r showed for %.1f s" % (text, took))

    shown_then_hidden(lambda: env.keys("ctrl+plus"), 1.1, "110 %")
    # Each change shows the new level for the whole time again: one note, one end.
    before = len(notes())
    zoom_by(env, lambda: env.keys("ctrl+plus", "ctrl+plus"), 1.5, "ctrl+plus twice")
    env.wait(lambda: notes()[before:] == ["125 %", "150 %", "hidden"], 5,
             "the notes of two changes (%s)" % notes()[before:])
    shown_then_hidden(lambda: env.keys("ctrl+0"), 1.0, "100 %")

    def wheel_up():
        env.x("xdotool", "keydown", "ctrl")
        env.x("xdotool", "click", "4")
        env.x("xdotool", "keyup", "ctrl")
    shown_then_hidden(wheel_up, 1.1, "110 %")

    # A key the page keeps zooms nothing and says nothing.
    heard_phase(env, "keep")
    said = len(notes())
    env.keys("ctrl+plus")
    env.wait_report("keydown", where=lambda r: r["data"]["kept"])
    time.sleep(1)
    check(len(notes()) == said, "a kept key showed a note: %s" % notes()[said:])
    check(app.poll() is None, "the application ended")


def answer_full_screen(env, wid, requests, asked, size):
    """Plays the window manager's part once the window asked to go into full screen (`size` the
    screen's) or out of it (`size` the window's own): Xvfb has none."""
    env.wait(lambda: len(requests()) > asked, 5, "the window's request")
    time.sleep(0.3)  # (GDK sends its request in two messages)
    if size == (1920, 1080):
        env.x("xprop", "-id", wid, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
              "_NET_WM_STATE_FULLSCREEN")
    else:
        env.x("xprop", "-id", wid, "-remove", "_NET_WM_STATE")
    env.x("xdotool", "windowsize", wid, str(size[0]), str(size[1]))
    return len(requests())


@case(scenario="status")
def full_screen_says_how_to_leave_it(env):
    app = env.launch()
    env.wait_report("layout")
    wid, _, width, height = env.main_window()
    requests = env.watch_window_manager_requests()
    screen = (1920, 1080)

    def notes():
        return traced(env, app, "full-screen note")

    # The window's own full screen ends with F11; the note goes by itself after a few seconds.
    env.keys("F11", window=wid)
    asked = answer_full_screen(env, wid, requests, 0, screen)
    started = time.time()
    env.wait(lambda: notes() == ["Press F11 to exit full screen"], 5, "the note (%s)" % notes())
    env.wait(lambda: notes()[1:] == ["hidden"], 8, "the note to go")
    check(3 <= time.time() - started <= 6, "the note showed for %.1f s" % (time.time() - started))
    # Escape is the page's: the window stays in full screen.
    env.keys("Escape")
    env.wait_report("keydown", where=lambda r: r["data"]["key"] == "Escape")
    time.sleep(0.5)
    check(len(requests()) == asked, "Escape left full screen: %s" % requests())
    env.keys("F11")
    asked = answer_full_screen(env, wid, requests, asked, (width, height))
    env.wait(lambda: "full screen: off" in env.stderr_of(app), 5, "the window out of full screen")

    # The page's element in full screen ends with Escape, which the engine keeps for that; the
    # note goes at once when full screen ends.
    env.set_phase("element")
    time.sleep(0.5)
    env.x("xdotool", "mousemove", "--sync", "600", "400")
    env.x("xdotool", "click", "1")
    asked = answer_full_screen(env, wid, requests, asked, screen)
    env.wait(lambda: notes()[2:] == ["Press Esc to exit full screen"], 5,
             "the page's note (%s)" % notes())
    env.keys("Escape")
    answer_full_screen(env, wid, requests, asked, (width, height))
    env.wait(lambda: notes()[3:] == ["hidden"], 5, "the note to go with full screen (%s)" % notes())
    env.wait(lambda: [r["data"]["element"] for r in env.reports("fullscreen")] == [True, False], 5,
             "the page in and out of full screen (%s)" % env.reports("fullscreen"))
