"""Menus: the application menu, a page's own popup and menu bar, the menu bar in full screen and
the empty Help menu."""
import time

from cases import case
from features.shared import click, menus_on_bus, popups
from harness import Failure, check


@case(wayland=True)
def about_and_quit_from_the_application_menu(env):
    app = env.launch()
    env.wait_report("load")
    env.main_window()
    env.activate("about")
    env.wait(lambda: len(env.app_windows()) == 2, 10, "the About dialog")
    env.activate("quit")
    check(env.exit_status(app) == 0, "Quit should end normally")


@case(scenario="menus")
def a_page_menu_pops_up_and_a_chosen_item_reaches_the_page(env):
    env.launch()
    ready = env.wait_report("menu-ready")[0]["data"]
    items = ready["items"]
    check([(i["id"], i["kind"]) for i in items] ==
          [("open", "MenuItem"), ("flag", "Check"), (str(items[2]["rid"]), "Predefined"),
           ("last", "MenuItem")], "items: %s" % items)
    wid, _, _, height = env.main_window()
    bar = height - 780
    time.sleep(0.5)
    # The page pops its menu up at the pointer when the user right-clicks. A click made while
    # the new window still settles can go astray, so it is made again until the page saw one.
    for _ in range(3):
        click(env, bar, {"x": 300, "y": 200}, button=3)
        try:
            env.wait(lambda: env.reports("popped"), 5, "the page's popup")
            break
        except Failure:
            continue
    check(env.wait_report("popped")[0]["data"] == {"value": None}, "popup: %s" % env.reports("popped"))
    x, y, width, h = env.wait(lambda: popups(env, wid), 10, "the popup")[0]
    check(abs(x - 300) < 20 and abs(y - (200 + bar)) < 20 and 3 * 30 < h < 6 * 30,
          "popup at %d,%d size %dx%d" % (x, y, width, h))
    # Its items from the top: Open, Flag, a separator, Last one. Flag is the second row.
    env.x("xdotool", "mousemove", "--sync", str(x + width // 2), str(y + 52))
    time.sleep(0.3)
    env.x("xdotool", "click", "1")
    got = env.wait_report("menu-event", timeout=10)[0]["data"]
    check(got == {"id": "flag", "rid": items[1]["rid"], "checked": True}, "event: %s" % got)
    env.wait(lambda: not popups(env, wid), 5, "the popup to close")

    # A menu bar of the page's own stands in for the default until the page goes.
    check("Edit" in menus_on_bus(env), "the default menu bar: %s" % menus_on_bus(env))
    env.set_phase("menubar")
    menubar = env.wait_report("menubar")[0]["data"]
    check(menubar["set"] == {"value": None}, "set_as_app_menu: %s" % menubar)
    env.wait(lambda: "Page Entry" in menus_on_bus(env), 5, "the page's menu bar")
    labels = menus_on_bus(env)
    check("Page Menu" in labels and "Edit" not in labels, "menu bar: %s" % labels)
    # Its item, chosen as the desktop's menu bar does it.
    env.activate("page-%d" % menubar["entry"]["rid"])
    got = env.wait_report("menu-event", count=2)[1]["data"]
    check(got == {"id": "page-entry", "rid": menubar["entry"]["rid"]}, "menu bar choice: %s" % got)
    env.set_phase("reload")
    gone = env.wait_report("after-reload")[0]["data"]
    check(gone.get("error", "").startswith("no object with id "), "after reload: %s" % gone)
    env.wait(lambda: "Edit" in menus_on_bus(env), 5, "the default menu bar again")
    check("Page Menu" not in menus_on_bus(env), "menu bar: %s" % menus_on_bus(env))


@case(scenario="fullscreen")
def the_menu_bar_hides_in_full_screen_and_comes_back_after(env):
    # Xvfb has no window manager, so the case plays its part: it answers the window's request
    # to go into full screen (or out of it) as one would, with the window's state and size.
    app = env.launch()
    env.wait_report("size")
    wid, _, width, height = env.main_window()
    requests = env.watch_window_manager_requests()

    def page_height():
        return env.reports("size")[-1]["data"]["height"]

    env.wait(lambda: page_height() < height, 10, "the page below the menu bar")
    bar = height - page_height()
    check(bar > 10, "menu bar %d pixels high" % bar)

    env.keys("F11", window=wid)
    env.wait(requests, 5, "the request for full screen")
    time.sleep(0.3)  # (GDK sends its request in two messages)
    asked = len(requests())
    check(set(requests()) == {"_NET_WM_STATE"}, "requests: %s" % requests())
    env.x("xprop", "-id", wid, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
          "_NET_WM_STATE_FULLSCREEN")
    env.x("xdotool", "windowsize", wid, "1920", "1080")
    env.wait(lambda: "full screen: on" in env.stderr_of(app), 5, "the window in full screen")
    env.wait(lambda: page_height() == 1080, 10, "the page on the whole screen (%s)" %
             env.reports("size")[-1]["data"])

    env.keys("F11")
    env.wait(lambda: len(requests()) > asked, 5, "the request to leave full screen")
    time.sleep(0.3)
    check(set(requests()) == {"_NET_WM_STATE"}, "requests: %s" % requests())
    env.x("xprop", "-id", wid, "-remove", "_NET_WM_STATE")
    env.x("xdotool", "windowsize", wid, str(width), str(height))
    env.wait(lambda: "full screen: off" in env.stderr_of(app), 5, "the window out of full screen")
    env.wait(lambda: page_height() == height - bar, 10, "the menu bar back (%s)" %
             env.reports("size")[-1]["data"])
    check([r["data"]["key"] for r in env.reports("keydown")] == ["F11", "F11"],
          "keys: %s" % env.reports("keydown"))
    # The menu bar is made anew: its empty Help menu is still shown disabled.
    time.sleep(0.3)
    check(not opens_a_menu(env, wid, HELP_TITLE), "Help opened an empty menu")


# Where the menu bar's View and Help titles are drawn, in the test display's default font.
VIEW_TITLE, HELP_TITLE = (230, 11), (345, 11)


def opens_a_menu(env, main, title):
    """Clicks a title of the menu bar: whether a menu opened (it is closed again)."""
    env.x("xdotool", "mousemove", "--sync", *(str(v) for v in title))
    env.x("xdotool", "click", "1")
    try:
        env.wait(lambda: popups(env, main), 2, "a menu")
    except Failure:
        return False
    env.x("xdotool", "key", "Escape")
    env.wait(lambda: not popups(env, main), 5, "the menu to close")
    return True


@case()
def the_empty_help_menu_is_shown_disabled_and_opens_nothing(env):
    env.launch()
    env.wait_report("load")
    wid = env.main_window()[0]
    time.sleep(0.5)
    check(opens_a_menu(env, wid, VIEW_TITLE), "View opened no menu")
    check(not opens_a_menu(env, wid, HELP_TITLE), "Help opened an empty menu")
    # The menu itself is as it was: the desktop's own menu bar (a global menu) gets Help too.
    labels = menus_on_bus(env)
    check(labels[:6] == [env.product, "File", "Edit", "View", "Window", "Help"],
          "the exported menu bar: %s" % labels)
