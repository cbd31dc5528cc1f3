"""The Edit menu and the keys: its shortcuts and actions on the web view and the clipboard, every
key the page's first, and the way out of a page that cannot answer."""
import os
import time

from cases import case
from features.shared import in_order
from harness import check


@case(scenario="edit")
def edit_menu_shortcuts_drive_the_web_view(env):
    env.launch()
    env.wait_report("focused")
    wid = env.main_window()[0]
    time.sleep(0.5)
    env.x("xdotool", "mousemove", "--sync", "600", "600")
    env.keys("ctrl+a", "ctrl+c", "Tab", "ctrl+v")
    got = env.wait_report("inputs", where=lambda r: r["data"]["b"] != "")[-1]["data"]
    check(got["b"] == "alpha text", "pasted %r" % got)
    env.keys("ctrl+z")
    env.x("xdotool", "mousemove", "--sync", "200", "200")
    del wid


@case(scenario="edit_actions", wayland=True)
def edit_menu_actions_reach_the_page_and_the_clipboard(env):
    env.launch()
    env.wait_report("focused")
    env.activate("copy")
    env.set_phase("copied")
    env.wait_report("moved")
    env.activate("paste")
    env.wait_report("inputs", where=lambda r: r["data"]["b"] == "alpha text")
    for action in ("select-all", "cut"):
        env.activate(action)
    env.wait_report("inputs", where=lambda r: r["data"]["b"] == "")
    env.activate("undo")
    env.wait_report("inputs", count=3)
    got = env.reports("inputs")[-1]["data"]
    check(got == {"a": "alpha text", "b": "alpha text"}, "after undo: %s" % got)


# The menu's shortcuts as xdotool names them, and the key and Shift the page sees for each.
MENU_KEYS = [("ctrl+h", "h", False), ("ctrl+m", "m", False), ("F11", "F11", False),
             ("ctrl+w", "w", False), ("ctrl+q", "q", False), ("ctrl+z", "z", False),
             ("ctrl+shift+z", "Z", True), ("ctrl+a", "a", False), ("ctrl+x", "x", False),
             ("ctrl+c", "c", False), ("ctrl+v", "v", False)]


@case(scenario="keys")
def the_page_gets_every_key_first_and_a_key_it_cancels_runs_no_menu_item(env):
    app = env.launch()
    env.wait_report("ready")
    wid = env.main_window()[0]
    requests = env.watch_window_manager_requests()
    env.keys(*[k for k, _, _ in MENU_KEYS], window=wid)
    downs = in_order(env.wait_report("keydown", count=len(MENU_KEYS)))
    got = [(r["key"], r["ctrl"], r["shift"], r["at"], r["kept"]) for r in downs]
    check(got == [(key, key != "F11", shift, "a", True) for _, key, shift in MENU_KEYS],
          "keydowns: %s" % got)
    last = in_order(env.wait_report("keyup", count=len(MENU_KEYS)))[-1]["fields"]
    check(last["a"] == "alpha text" and last["selected"] == [10, 10] and last["b"] == "",
          "an Edit item acted on a cancelled key: %s" % last)
    time.sleep(0.5)
    check(app.poll() is None and len(env.app_windows()) == 1, "the window closed")
    check(requests() == [], "cancelled keys asked the window manager for %s" % requests())

    # The same keys, once the page leaves them alone, act as the menu says.
    env.set_phase("pass")
    env.wait_report("phase", where=lambda r: r["data"]["text"] == "pass")
    env.keys("F11", "ctrl+m", "ctrl+h")
    env.wait(lambda: sorted(requests()) == ["WM_CHANGE_STATE"] * 2 + ["_NET_WM_STATE"] * 2, 5,
             "full screen, minimise and hide")
    env.keys("ctrl+q")
    check(env.exit_status(app) == 0, "Quit should end normally")


@case(scenario="keys")
def keys_the_page_leaves_alone_still_edit_in_a_field_and_on_the_body_and_close(env):
    env.set_phase("pass")
    app = env.launch()
    env.wait_report("ready")
    wid = env.main_window()[0]
    env.wait_report("phase", where=lambda r: r["data"]["text"] == "pass")
    # key, then the field's text and selection
    field = [("ctrl+a", "alpha text", [0, 10]), ("ctrl+c", "alpha text", [0, 10]),
             ("ctrl+x", "", [0, 0]), ("ctrl+v", "alpha text", [10, 10]), ("ctrl+z", "", [0, 0]),
             ("ctrl+shift+z", "alpha text", [10, 10])]
    env.keys(*[k for k, _, _ in field], window=wid)
    ups = in_order(env.wait_report("keyup", count=len(field)))
    for (key, text, selected), up in zip(field, ups):
        got = up["fields"]
        check((got["a"], got["selected"]) == (text, selected), "after %s: %s" % (key, got))

    env.set_phase("pass body")
    env.wait_report("phase", where=lambda r: r["data"]["at"] == "body")
    body = ["ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z"]
    env.keys(*body)
    downs = in_order(env.wait_report("keydown", count=len(field) + len(body)))[len(field):]
    got = [(r["key"], r["at"], r["kept"]) for r in downs]
    check(got == [(k[-1], "body", False) for k in body], "keydowns on the body: %s" % got)
    ups = in_order(env.wait_report("keyup", count=len(field) + len(body)))
    after_select = ups[len(field)]["fields"]
    check("calendarapp/index.html" in after_select["document"], "Select All: %s" % after_select)

    env.keys("ctrl+w")
    check(env.exit_status(app) == 0, "closing the window should exit 0")


@case(scenario="keys")
def a_page_that_cannot_answer_does_not_keep_the_user_in_the_window(env):
    # A busy page: the engine holds its keys until it answers again. Close Window acts once the
    # engine finds the page unresponsive, long before the page is done.
    app = env.launch()
    env.wait_report("ready")
    env.main_window()
    env.set_phase("busy")
    env.wait_report("busy")
    time.sleep(1)
    started = time.time()
    env.x("xdotool", "mousemove", "--sync", "200", "200")
    while app.poll() is None and time.time() - started < 15:
        env.keys("ctrl+w")
        time.sleep(0.5)
    check(app.poll() == 0, "Ctrl+W in a busy page: %s after %.0fs" % (app.poll(),
                                                                       time.time() - started))

    # A page whose web process died: the engine drops its keys until the reload, 4s after the
    # third death in a row (time enough on a slow machine). Quit acts at once meanwhile; the page
    # itself would cancel it.
    env.set_phase("")
    app = env.launch()
    env.wait_report("ready", count=2)
    for deaths in (1, 2, 3):
        for pid in env.wait(lambda: env.web_processes(app, settled=True), 10, "a web process"):
            os.kill(pid, 9)
        env.wait(lambda: "reload %d in" % deaths in env.stderr_of(app), 10, "death %d" % deaths)
        if deaths < 3:
            env.wait_report("ready", count=2 + deaths)
    env.keys("ctrl+q")
    check(env.exit_status(app, timeout=5) == 0, "Ctrl+Q without a web process")
