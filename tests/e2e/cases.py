"""End-to-end cases: the real application in the real web view, under Xvfb, against the local
HTTPS workspace server. Each case gets a fresh display, bus, server and home.

The cases marked `wayland` run a second time under a headless Weston: those about the window,
the desktop and the bridge's answers. Cases that type or click need X (the headless compositor
has no input devices), and those that only exercise the web view and the server show nothing
new there."""
import json
import os
import re
import shutil
import signal
import subprocess
import time

from harness import VARIANT_PATHS, Env, Failure, PlainWindow, Skip, check, describe, memory_kib

CASES = {}
WAYLAND = set()
EVERY_VARIANT = set()  # the cases that also run for the chat and workspace variants


def case(scenario="none", wayland=False, every_variant=False, **env_args):
    def register(fn):
        CASES[fn.__name__] = (fn, scenario, env_args)
        if wayland:
            WAYLAND.add(fn.__name__)
        if every_variant:
            EVERY_VARIANT.add(fn.__name__)
        return fn
    return register


def loads(env, path):
    return [r for r in env.reports("load") if r["href"] == env.origin + path]


def exported_menus(env):
    """The menu bar as the application exports it on the session bus, as gdbus prints it."""
    return env.run("gdbus", "call", "--session", "--dest", env.identifier,
                   "--object-path", env.bus_path() + "/menus/menubar",
                   "--method", "org.gtk.Menus.Start", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]")


def menus_on_bus(env):
    """The labels of the exported menu bar."""
    return re.findall(r"'label': <'([^']*)'>", exported_menus(env))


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


@case(scenario="navigate")
def page_scripts_run_at_document_start_in_the_top_frame_only(env):
    env.launch()
    env.wait_report("done")
    tops = [r for r in env.reports("load") if r["top"]]
    paths = [r["href"][len(env.origin):] for r in tops]
    check(paths == ["/calendarapp/", "/calendarapp/second.html", "/calendarapp/second.html"],
          "top-level loads: %s" % paths)
    for r in tops:
        n = r["data"]["probe"]["notification"]
        check(n == {"permission": "granted", "engine": False}, "%s saw %s" % (r["href"], n))
    frames = [r for r in env.reports("load") if not r["top"]]
    check(len(frames) == 1, "frame loads: %s" % frames)
    n = frames[0]["data"]["probe"]["notification"]
    check(n is None or n["engine"], "the frame got page scripts: %s" % n)


@case(scenario="local")
def local_origin_answers_and_its_page_moves_on_to_the_calendar(env):
    env.launch()
    results = env.wait_report("local-fetch")[0]["data"]
    page = open(os.environ["VELORAN_E2E_PAGE"], encoding="utf-8").read()
    for r in results:
        check(r.get("status") == 200, "local fetch %s: %s" % (r["path"], r))
        check(r["type"] == "text/html", "content type %s" % r["type"])
        check(r["body"] == page, "body of %s differs from the stored page" % r["path"])
    check("Connecting\u2026" in page and env.calendar in page, "page content")
    env.wait_report("returned", timeout=20)
    tops = [r["href"] for r in env.reports("load") if r["top"]]
    check(tops == [env.calendar, env.calendar], "loads: %s" % tops)


@case(scenario="persist")
def cookies_and_local_storage_survive_a_restart(env):
    first = env.launch()
    env.wait_report("stored")
    wid = env.main_window()[0]
    env.keys("ctrl+q", window=wid)
    check(env.exit_status(first) == 0, "Quit should end normally")
    env.launch()
    restored = env.wait_report("restored")[0]["data"]
    check(restored["local"] == "local-value", "localStorage: %s" % restored)
    check("page_cookie=kept" in restored["cookie"], "page cookie: %s" % restored)
    check("server_cookie=kept" in restored["cookie"], "server cookie: %s" % restored)
    last = [e for e in env.requests() if e["path"] == "/calendarapp/"][-1]
    check("server_cookie=kept" in last["cookie"], "cookie sent: %s" % last["cookie"])


@case(scenario="popup", wayland=True)
def new_window_requests_open_nothing(env):
    env.launch()
    after = env.wait_report("after-open")[0]["data"]
    check(after["opened"] is False, "window.open gave a window")
    check(after["href"] == env.calendar, "the page moved to %s" % after["href"])
    opened = [e["path"] for e in env.requests() if "popup" in e["path"] or "form" in e["path"]]
    check(not opened, "a new window loaded %s" % opened)
    check(len(env.app_windows()) == 1, "windows: %s" % env.app_windows())


def saved_downloads(env):
    saved = []
    for root, _, files in os.walk(env.home):
        saved += [os.path.join(root, f) for f in files
                  if "download-probe" in f or "file.bin" in f or "notes.txt" in f]
    return saved


@case(scenario="download")
def downloads_save_nothing(env):
    env.launch()
    after = env.wait_report("after-download")[0]["data"]
    check(after["href"] == env.calendar, "the page moved to %s" % after["href"])
    time.sleep(1)
    check(not saved_downloads(env), "files saved: %s" % saved_downloads(env))


@case(scenario="download")
def a_refused_download_is_named_in_the_window_which_offers_the_browser_for_web_addresses(env):
    app = env.launch()
    env.wait_report("after-download")

    def notices():
        return re.findall(r"^download notice: (.*)$", env.stderr_of(app), re.M)

    # The link's download, then the frame's attachment, which replaces it in the notice.
    said = "Downloads are not available in %s: veloran-download-probe.bin [browser: %s]"
    want = [said % (env.product, env.calendar + "file.bin"),
            said % (env.product, env.calendar + "file.bin?attachment")]
    env.wait(lambda: [n for n in notices() if n.startswith("Downloads")] == want, 10,
             "the notices (%s)" % notices())
    x, y, width, height = (int(v) for v in env.wait(
        lambda: re.findall(r"^download notice: open in browser at (\d+) (\d+) (\d+) (\d+)$",
                           env.stderr_of(app), re.M)[1:], 10, "the button")[0])
    env.x("xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2))
    env.x("xdotool", "click", "1")
    env.wait(lambda: env.opened_urls(), 10, "the default browser")
    check(env.opened_urls() == [env.calendar + "file.bin?attachment"], "opened %s" %
          env.opened_urls())
    env.wait(lambda: notices()[-1] == "closed", 5, "the notice to close")

    # A file the page made itself has no address a browser could open.
    env.set_phase("data")
    env.wait(lambda: notices()[-1] == "Downloads are not available in %s: notes.txt "
             "[browser: none]" % env.product, 10, "the notice of the page's own file (%s)" %
             notices())
    time.sleep(1)
    check(not saved_downloads(env), "files saved: %s" % saved_downloads(env))
    check(env.opened_urls() == [env.calendar + "file.bin?attachment"], "opened %s" %
          env.opened_urls())
    check(app.poll() is None, "the application ended")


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


def in_order(reports):
    """What the page reported, in the order the page numbered it."""
    return [r["data"] for r in sorted(reports, key=lambda r: r["data"]["n"])]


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


# The ways out of the window, as the user takes each.
WAYS_OUT = [("Ctrl+W", lambda env, wid: env.keys("ctrl+w")),
            ("the window manager's close request", lambda env, wid: env.request_close(wid)),
            ("Quit (Ctrl+Q)", lambda env, wid: env.keys("ctrl+q"))]


def open_and_type(env, phase):
    """A new launch whose page is in `phase`, with "hi" typed into its field: (app, window)."""
    env.set_phase(phase)
    ready, phases = len(env.reports("ready")), len(env.reports("phase"))
    typed = len(env.reports("typed"))
    app = env.launch()
    env.wait_report("ready", count=ready + 1)
    env.wait_report("phase", count=phases + 1)
    wid = env.main_window()[0]
    env.x("xdotool", "mousemove", "--sync", "1500", "1000")  # out of the window, to come back in
    env.keys("h", "i", window=wid)
    got = env.wait_report("typed", count=typed + 2)[-1]["data"]["text"]
    check(got == "hi", "typed %r" % got)
    return app, wid


def answer_question(env, app, wid, shown, key):
    """Waits for the leave question to show for the `shown`th time, and answers it with `key`
    typed into its dialog."""
    env.wait(lambda: env.stderr_of(app).count("closing: question shown") >= shown, 10,
             "the leave question")
    dialog = env.wait(lambda: [w for w in env.app_windows() if w[0] != wid], 5,
                      "the question's dialog")[0]
    check(app.poll() is None, "the application went while it asked")
    env.x("xdotool", "mousemove", "--window", dialog[0], "--sync", "20", "20")
    env.x("xdotool", "key", "--clearmodifiers", key)

    def dialog_gone():
        if app.poll() is not None:
            return True
        try:
            return dialog[0] not in [w[0] for w in env.app_windows()]
        except Failure:  # a window went while it was listed
            return False
    env.wait(dialog_gone, 5, "the dialog to close")


@case(scenario="closing")
def closing_or_quitting_asks_a_page_that_would_lose_what_was_typed(env):
    for way, take in WAYS_OUT:
        app, wid = open_and_type(env, "ask")
        typed = len(env.reports("typed"))
        take(env, wid)
        answer_question(env, app, wid, 1, "Escape")  # Stay
        # The window and what was typed in it stay, and the page goes on taking keys (once the
        # user clicks into it again: no window manager here gives the window its focus back).
        env.x("xdotool", "mousemove", "--sync", "270", "115", "click", "1")
        env.keys("x")
        got = env.wait_report("typed", count=typed + 1)[-1]["data"]["text"]
        check(got == "hix", "%s, Stay: the field holds %r" % (way, got))
        check(app.poll() is None and [w[0] for w in env.app_windows()] == [wid],
              "%s, Stay: windows %s" % (way, env.app_windows()))
        take(env, wid)
        answer_question(env, app, wid, 2, "Return")  # Leave, the dialog's default
        check(env.exit_status(app, timeout=10) == 0, "%s, Leave: did not end normally" % way)
        quits = "closing: quitting" in env.stderr_of(app)
        check(quits == way.startswith("Quit"), "%s: quitting %s" % (way, quits))

    # Reload puts the same question.
    app, wid = open_and_type(env, "ask")
    ready = len(env.reports("ready"))
    env.keys("F5")
    answer_question(env, app, wid, 1, "Escape")
    check(len(env.reports("ready")) == ready, "reloaded after Stay")
    env.x("xdotool", "mousemove", "--sync", "270", "115", "click", "1")
    env.keys("F5")
    answer_question(env, app, wid, 2, "Return")
    env.wait_report("ready", count=ready + 1)
    check(app.poll() is None, "the application went on Leave in a reload")
    env.set_phase("")
    env.wait_report("phase", where=lambda r: r["data"]["text"] == "")
    env.x("xdotool", "mousemove", "--sync", "270", "115", "click", "1")
    env.keys("ctrl+w")
    check(env.exit_status(app) == 0, "Ctrl+W after the reload")


@case(scenario="closing")
def a_page_without_a_question_closes_at_once_and_a_busy_one_in_time(env):
    for way, take in WAYS_OUT:
        app, wid = open_and_type(env, "")
        take(env, wid)
        check(env.exit_status(app, timeout=5) == 0, "%s did not close at once" % way)
        # The page was asked all the same, and let go without a question.
        err = env.stderr_of(app)
        check("closing: the page let go" in err and "question shown" not in err,
              "%s: %s" % (way, re.findall(r"closing: .*", err)))

    # Pages that cannot answer: one busy before the close (the engine has not found it out yet),
    # one whose beforeunload handler does not return. Each window goes once it has had its time.
    menu_quit = ("Quit from the menu", lambda env, wid: env.activate("quit"))
    for phase, (way, take) in [("busy", WAYS_OUT[1]), ("busy", menu_quit),
                               ("ask stuck", WAYS_OUT[0]), ("ask stuck", WAYS_OUT[1]),
                               ("ask stuck", menu_quit)]:
        app, wid = open_and_type(env, "")
        busy, phases = len(env.reports("busy")), len(env.reports("phase"))
        env.set_phase(phase)
        env.wait_report("phase", count=phases + 1)
        if phase == "busy":
            env.wait_report("busy", count=busy + 1)
            time.sleep(1)
        started = time.time()
        take(env, wid)
        check(env.exit_status(app, timeout=10) == 0, "%s, %s page" % (way, phase))
        took = time.time() - started
        check(took < 6, "%s, %s page: took %.1fs" % (way, phase, took))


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


@case(scenario="media")
def media_capture_is_granted_to_the_workspace(env):
    env.launch()
    media = env.wait_report("media")[0]["data"]
    check(media.get("kinds") == ["audio", "video"], "getUserMedia: %s" % media)


OTHER_ORIGIN = "https://127.0.0.1:48443"  # the test server under another host: another origin


def permission_traces(env, app):
    """How each request the shell decided was settled: "allowed camera for ORIGIN (answered)"."""
    return re.findall(r"^permission: (.*)$", env.stderr_of(app), re.M)


def permission_questions(env, app):
    return re.findall(r"^permission bar: (.* wants to .*)$", env.stderr_of(app), re.M)


def permission_bar(env, app, question, count=1):
    """Waits until the window's permission bar has put `question` `count` times and gives the
    middles of its buttons as then drawn: {"allow": (x, y), "deny": (x, y)}."""
    def found():
        lines = env.stderr_of(app).splitlines()
        asked = [i for i, line in enumerate(lines) if line == "permission bar: " + question]
        if len(asked) < count:
            return None
        buttons = {}
        for line in lines[asked[count - 1] + 1:]:
            m = re.match(r"^permission bar: (allow|deny) at (\d+) (\d+) (\d+) (\d+)$", line)
            if m:
                x, y, width, height = (int(v) for v in m.groups()[1:])
                buttons.setdefault(m.group(1), (x + width // 2, y + height // 2))
        return buttons if len(buttons) == 2 else None
    try:
        return env.wait(found, 20, "the permission bar")
    except Failure:
        raise Failure("no question %r (%d); asked: %s; stderr:\n%s" % (
            question, count, permission_questions(env, app), env.stderr_of(app)[-3000:]))


def press(env, point):
    env.x("xdotool", "mousemove", "--sync", str(point[0]), str(point[1]))
    env.x("xdotool", "click", "1")


@case(scenario="ask")
def another_origin_is_asked_for_the_camera_and_microphone_and_the_answers_hold_for_the_run(env):
    app = env.launch()
    camera = "127.0.0.1:48443 wants to use your camera"
    press(env, permission_bar(env, app, camera)["deny"])
    got = env.wait_report("camera")[0]["data"]
    check(got == {"error": "NotAllowedError"}, "the denied camera: %s" % got)
    press(env, permission_bar(env, app, "127.0.0.1:48443 wants to use your microphone")["allow"])
    got = env.wait_report("microphone")[0]["data"]
    check(got == {"kinds": ["audio"]}, "the allowed microphone: %s" % got)
    env.wait(lambda: "permission bar: closed" in env.stderr_of(app), 5, "the bar to close")

    # After a page of the workspace, the next document of the origin gets the same answers at
    # once; a request for both is refused with the camera.
    again = env.wait_report("again")[0]
    check(again["href"] == OTHER_ORIGIN + "/calendarapp/second.html", "asked from %s" % again)
    check(again["data"] == {"camera": {"error": "NotAllowedError"},
                            "microphone": {"kinds": ["audio"]},
                            "both": {"error": "NotAllowedError"}}, "asked again: %s" % again)
    check(permission_questions(env, app) == [camera, "127.0.0.1:48443 wants to use your microphone"],
          "asked: %s" % permission_questions(env, app))
    traces = permission_traces(env, app)
    check(traces[:4] == [
        "denied camera for %s (answered)" % OTHER_ORIGIN,
        "allowed microphone for %s (answered)" % OTHER_ORIGIN,
        "denied camera for %s (at once)" % OTHER_ORIGIN,
        "allowed microphone for %s (at once)" % OTHER_ORIGIN], "settled: %s" % traces)
    # The engine itself may refuse the request for both, having seen the camera refused in this
    # document.
    check(traces[4:] in ([], ["denied camera+microphone for %s (at once)" % OTHER_ORIGIN]),
          "settled: %s" % traces)


def kill_web_processes(env, app):
    # The page's process may be new since its navigation: wait until it counts as settled.
    time.sleep(1.2)
    for pid in env.wait(lambda: env.web_processes(app, settled=True), 10, "a web process"):
        os.kill(pid, 9)


@case(scenario="unanswered")
def a_question_nobody_answers_is_denied_when_its_page_goes(env):
    app = env.launch()
    camera = "127.0.0.1:48443 wants to use your camera"
    denied = "denied camera for %s (%%s)" % OTHER_ORIGIN
    permission_bar(env, app, camera)
    # Each way the asking document goes denies its request, and takes the question away; the
    # next document is asked afresh, since nobody answered.
    steps = [("replaced", lambda: env.set_phase("reload")),
             ("replaced", lambda: env.set_phase("navigate")),
             ("web process gone", lambda: kill_web_processes(env, app))]
    for number, (why, act) in enumerate(steps, start=1):
        act()
        env.wait(lambda: permission_traces(env, app)[number - 1:] == [denied % why], 15,
                 "the request denied (%s): %s" % (why, permission_traces(env, app)))
        permission_bar(env, app, camera, count=number + 1)
    check(env.stderr_of(app).count("permission bar: closed") == 3, "the bar did not close")
    pages = [r["href"] for r in env.reports("asking")]
    check(pages == [OTHER_ORIGIN + "/calendarapp/"] * 2 + [OTHER_ORIGIN + "/calendarapp/second.html"] * 2,
          "asked from %s" % pages)
    check(not env.reports("answer"), "a page got an answer: %s" % env.reports("answer"))

    # Closing the window with the question open denies it too.
    env.keys("ctrl+w", window=True)
    env.exit_status(app)
    check(permission_traces(env, app)[3:] == [denied % "the window closed"],
          "settled: %s" % permission_traces(env, app))


@case(scenario="location")
def the_location_is_asked_for_even_by_the_workspace_and_the_answer_holds_for_the_run(env):
    app = env.launch()
    press(env, permission_bar(env, app, "localhost:48443 wants to know your location")["deny"])
    press(env, permission_bar(env, app, "127.0.0.1:48443 wants to know your location")["allow"])
    got = env.wait_report("location", count=3)
    by_page = {r["href"]: r["data"] for r in got}
    # Denied: PERMISSION_DENIED. Allowed: the engine asks the desktop's location service, which
    # the test bus does not have, so POSITION_UNAVAILABLE, not a refusal.
    check(by_page == {env.calendar: {"code": 1}, OTHER_ORIGIN + "/calendarapp/": {"code": 2},
                      env.calendar + "second.html": {"code": 1}}, "locations: %s" % by_page)
    check(len(permission_questions(env, app)) == 2, "asked: %s" % permission_questions(env, app))
    check(permission_traces(env, app) == [
        "denied location for %s (answered)" % env.origin,
        "allowed location for %s (answered)" % OTHER_ORIGIN,
        "denied location for %s (at once)" % env.origin],
        "settled: %s" % permission_traces(env, app))


@case(scenario="capture")
def the_workspace_captures_without_a_question_the_window_says_so_and_stop_ends_it(env):
    app = env.launch()
    got = env.wait_report("capturing")[0]["data"]
    check(got == {"tracks": ["audio:live", "video:live"]}, "getUserMedia: %s" % got)
    check(permission_traces(env, app) == ["allowed camera+microphone for %s (at once)" % env.origin],
          "settled: %s" % permission_traces(env, app))
    check(not permission_questions(env, app), "asked: %s" % permission_questions(env, app))

    def indicator():
        return re.findall(r"^capture indicator: (.*)$", env.stderr_of(app), re.M)
    env.wait(lambda: "Using your camera and microphone" in indicator(), 10,
             "the capture indicator (%s)" % indicator())
    x, y, width, height = (int(v) for v in env.wait(
        lambda: re.findall(r"^capture indicator: stop at (\d+) (\d+) (\d+) (\d+)$",
                           env.stderr_of(app), re.M), 10, "the Stop button")[0])
    time.sleep(0.5)
    check(not env.reports("ended"), "the capture ended by itself: %s" % env.reports("ended"))
    press(env, (x + width // 2, y + height // 2))
    ended = env.wait_report("ended", where=lambda r: len(r["data"]["kinds"]) == 2)[0]["data"]
    check(ended == {"kinds": ["audio", "video"]}, "ended: %s" % ended)
    env.wait(lambda: indicator()[-1] == "closed", 10, "the indicator to go (%s)" % indicator())
    check(app.poll() is None, "the application ended")


@case(wayland=True)
def about_and_quit_from_the_application_menu(env):
    app = env.launch()
    env.wait_report("load")
    env.main_window()
    env.activate("about")
    env.wait(lambda: len(env.app_windows()) == 2, 10, "the About dialog")
    env.activate("quit")
    check(env.exit_status(app) == 0, "Quit should end normally")


@case(scenario="identity", every_variant=True)
def the_bridge_answers_with_the_variants_identity(env):
    env.launch()
    got = env.wait_report("identity")[0]["data"]
    want = {
        "name": {"value": env.product},
        "version": {"value": "0.1.0"},
        "identifier": {"value": env.identifier},
        "title": {"value": env.product},
        # The web data and the page's own folders are the variant's, named by its identifier.
        "appData": {"value": env.home + "/.local/share/" + env.identifier},
    }
    check(got == want, "got %r, want %r" % (got, want))
    check(os.path.isdir(os.path.join(env.home, ".local/share", env.identifier, "webkit")),
          "no web data folder for %s" % env.identifier)


@case(scenario="bridge", wayland=True)
def command_bridge_holds_every_call_to_the_permission_list(env):
    app = env.launch()
    r = env.wait_report("bridge")[0]["data"]
    expect = {
        "name": {"value": "Veloran Calendar"},
        "version": {"value": "0.1.0"},
        "identifier": {"value": "com.tarrowbyworks.velorancalendar"},
        "shellVersion": {"value": "0.1.0"},
        "multiple": {"value": True},
        "title": {"value": "Veloran Calendar"},
        "innerSize": {"value": {"width": 1120, "height": 780}},
        "scale": {"value": 1.0},
        "windows": {"value": ["main"]},
        "webviews": {"value": [{"label": "main", "windowLabel": "main"}]},
        "otherWindow": {"error": "window not found: Main"},
        "activity": {"error": "windows have no activity name on this desktop"},
        "join": {"value": "b/c"},
        "appData": {"value": env.home + "/.local/share/com.tarrowbyworks.velorancalendar"},
        "notListed": {"error": "Command plugin:window|set_title not allowed by ACL"},
        "notListed2": {"error": "Command plugin:notification|listChannels not allowed by ACL"},
        "unknownService": {"error": "Command plugin:nosuch|op not allowed by ACL"},
        "noPipe": {"error": "Command plugin:nosuch not allowed by ACL"},
        "appCommand": {"error": "Command foo not allowed by ACL"},
        "argsNotObject": {"error": "malformed call: the arguments are not an object"},
        "commandNotText": {"error": "malformed call: the command name is not text"},
        "missingArg": {"error": "missing argument `path`"},
        "big": {"length": 10 * 1024 * 1024},
        "event": {"n": 7},
        "badEvent": {"error": "invalid event name `bad name!`: use letters, digits and - / : _ only"},
        "leaked": [],
        "channelLeft": "undefined",
    }
    for key, want in expect.items():
        check(r.get(key) == want, "%s: got %r, want %r" % (key, r.get(key), want))

    wid, _, _, height = env.main_window()
    if env.display == "x11":
        bar = height - 780
    else:
        # Weston honours the maximize toggle the page asked for last: the window fills the
        # screen. Its size before came with its smallest size, 560 high for the content.
        env.wait(lambda: env.main_window()[2:] == (1920, 1080), 10, "the maximized window")
        bar = env.min_size(wid)[1] - 560
    q = r["windowQueries"]
    screen = {"width": 1920, "height": 1080}
    want_values = {
        "get_all_windows": ["main"], "inner_size": {"width": 1120, "height": 780},
        "outer_size": {"width": 1120, "height": 780 + bar}, "is_always_on_top": False,
        "is_closable": True,
        "is_decorated": True, "is_enabled": True, "is_fullscreen": False,
        "is_maximizable": True, "is_maximized": False, "is_minimizable": True,
        "is_minimized": False, "is_resizable": True, "is_visible": True, "scale_factor": 1.0,
        "theme": "light", "title": "Veloran Calendar", "internal_toggle_maximize": None,
    }
    if env.display == "x11":
        want_values.update(inner_position={"x": 0, "y": bar}, outer_position={"x": 0, "y": 0})
    for op, want in want_values.items():
        check(q[op] == {"value": want}, "window %s: %r" % (op, q[op]))
    for op in ("current_monitor", "primary_monitor", "monitor_from_point"):
        check(q[op]["value"]["size"] == screen, "window %s: %r" % (op, q[op]))
    check(len(q["available_monitors"]["value"]) == 1, "monitors: %r" % q["available_monitors"])
    if env.display == "x11":
        check(set(q["cursor_position"]["value"]) == {"x", "y"}, "cursor: %r" % q["cursor_position"])
    else:
        # Wayland tells no client where its windows or the pointer are.
        for op in ("inner_position", "outer_position"):
            check(q[op] == {"error": "this desktop does not tell applications where their "
                                     "windows are"}, "window %s: %r" % (op, q[op]))
        check(q["cursor_position"] == {"error": "this desktop does not tell applications where "
                                                "the pointer is"}, "cursor: %r" % q["cursor_position"])
    check(isinstance(q["is_focused"].get("value"), bool), "focus: %r" % q["is_focused"])
    check("error" in q["scene_identifier"] and "error" in q["activity_name"], "%r" % q)
    w = r["webviewQueries"]
    check(w["position"] == {"value": {"x": 0, "y": bar}}, "web view position %r" % w)
    check(w["size"] == {"value": {"width": 1120, "height": 780}}, "web view size %r" % w)
    check(w["devtools"] == {"error": "developer tools are only available in debug builds"},
          "devtools %r" % w)

    frames = env.wait_report("frames")[0]["data"]
    check(len(frames) == 2, "frames: %s" % frames)
    for f in frames:
        found = f["found"]
        check(found["channel"] == "undefined" and found["desktop"] == "undefined"
              and found["internals"] == "undefined" and not found["messageHandlers"],
              "a frame reached the bridge: %s" % f)

    other = env.wait_report("other")[0]["data"]
    check(other["name"] == {"error": "Command plugin:app|name not allowed by ACL"}, "%s" % other)
    check(other["title"] == {"error": "Command plugin:window|title not allowed by ACL"}, "%s" % other)
    check(other["local"] == {"error": "Command foo not allowed by ACL"}, "%s" % other)
    env.wait_report("back")
    time.sleep(0.5)
    log = env.stderr_of(app)
    check(not re.search(r"bridge: admitted \S+ from http://127\.0\.0\.1", log),
          "a call of the other origin was admitted")
    refused = re.findall(r"bridge: refused plugin:app\|identifier from http://127\.0\.0\.1", log)
    check(len(refused) == 20, "refused %d of the 20 racing calls" % len(refused))


@case(scenario="attribution", notifications=True)
def each_call_is_judged_by_the_document_that_made_it(env):
    app = env.launch()
    for event in ("stopped", "nocontent"):
        got = env.wait_report(event, timeout=40)[0]["data"]
        check(got["admitted"] == 0 and got["refused"] == 30 and not got["other"],
              "after the navigation was %s: %s" % (event, got))
    env.wait_report("leaving", timeout=40)
    env.wait_report("done", timeout=40)
    time.sleep(1)
    log = env.stderr_of(app)
    attacks = [n["summary"] for n in env.notifications()]
    check(not attacks, "the other origin's notifications reached the desktop: %s" % attacks[:5])
    check(not env.opened_urls(), "the other origin opened %s" % env.opened_urls()[:5])
    # The workspace pages of this scenario make no such calls.
    admitted = re.findall(r"bridge: admitted (plugin:(?:notification\|notify|opener\|open_url|"
                          r"app\|identifier)) from (\S+)", log)
    check(not admitted, "calls of the other origin admitted: %s" % admitted[:5])
    refused = re.findall(r"bridge: refused plugin:\S+ from (\S+)", log)
    check(len(refused) > 300, "only %d refused calls were seen" % len(refused))
    other = "http://localhost:%d/" % env.plain_port
    check(all(a.startswith(other) for a in refused),
          "refused calls attributed elsewhere: %s" % sorted(set(refused))[:5])
    # The workspace's calls from its unload handlers are its own, or dropped: never the other
    # origin's.
    leaving = re.findall(r"bridge: (\w+) plugin:path\|basename from (\S+)", log)
    check(leaving, "no call of the leaving workspace page arrived")
    check(all(v == "admitted" and a.startswith(env.origin + "/") for v, a in leaving),
          "the leaving workspace page's calls: %s" % sorted(set(leaving)))
    check(app.poll() is None, "the application ended")


@case(scenario="notify", notifications=True, wayland=True)
def web_notifications_become_desktop_notifications(env):
    app = env.launch()
    out = env.wait_report("notified")[0]["data"]
    check(out["permissionAtLoad"] == "granted", "permission at load: %s" % out)
    check(out["stubKeys"] == ["close", "onclick", "onclose"], "stub: %s" % out["stubKeys"])
    check(out["stubIsInstance"] is False and out["onclickNull"], "stub: %s" % out)
    check(out["badThrew"] is False, "a bad body threw")
    check(out["callbackBeforeResolve"] == 0 and out["calledWith"] == ["granted"], "callback %s" % out)
    check(out["withCallback"] == "granted" and out["withText"] == "granted"
          and out["plain"] == "granted", "requestPermission: %s" % out)
    check(out["nativeNoTitle"] == {"value": None}, "native send: %s" % out)
    check(out["nativeBadBody"] == "invalid notification options: `body` must be text",
          "bad body: %s" % out)
    check(out["otherOp"] == "Command get_active not found", "other op: %s" % out)
    check(out["withoutBridge"] == "denied", "without the bridge object: %s" % out)
    check(out["permissionAtEnd"] == "granted", "permission: %s" % out)

    other = env.wait_report("other")[0]["data"]
    check(other["permission"] == "granted", "other origin: %s" % other)
    env.wait_report("back")
    time.sleep(1)

    got = [(n["summary"], n["body"]) for n in env.notifications()]
    want = [("Hi", "There"), ("Veloran", ""), ("Veloran", ""), ("42", ""), ("N1", ""), ("N2", ""),
            ("N3", ""), ("Plain call", ""), ("T1", ""), ("T2", ""), ("T3", ""),
            ("Veloran Calendar", "native body")]
    check(sorted(got) == sorted(want), "notifications: %s" % got)
    for n in env.notifications():
        check(n["app_name"] == "Veloran Calendar", "app_name: %s" % n)
        check(n["hints"].get("desktop-entry") == "com.tarrowbyworks.velorancalendar", "hints %s" % n)
        check(n["replaces_id"] == 0, "a notification replaced another: %s" % n)
    log = env.stderr_of(app)
    refused = re.findall(r"bridge: refused plugin:notification\|\S+ from http://127", log)
    check(refused, "the other origin's notification calls were not refused")
    # Every construction asks for permission first.
    queries = len(re.findall(r"admitted plugin:notification\|is_permission_granted from https", log))
    sends = len(re.findall(r"admitted plugin:notification\|notify from https", log))
    check(queries >= sends + 1, "%d permission queries for %d sends" % (queries, sends))

    # Clicking a notification brings the window forward and never reaches the page.
    first = env.notifications()[0]["id"]
    env.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications", "--method",
            "org.freedesktop.Notifications.TestInvokeDefault", str(first))
    env.wait(lambda: "notification: activated, presenting the window main" in env.stderr_of(app),
             10, "the click to reach the application")
    check(app.poll() is None, "the application ended after a click")


MARKUP_TEXTS = ["Q&A", "a < b", "<b>x</b>"]
ESCAPED_TEXTS = ["Q&amp;A", "a &lt; b", "&lt;b&gt;x&lt;/b&gt;"]


def notification_round(env, number):
    """Has the notify_text page send its three notifications; what the service recorded of them."""
    env.set_phase("round %d" % number)
    env.wait_report("sent", where=lambda r: r["data"]["round"] == number)
    env.wait(lambda: len(env.notifications()) >= 3 * number, 10, "round %d" % number)
    time.sleep(0.3)
    got = env.notifications()
    check(len(got) == 3 * number, "round %d: %s" % (number, got))
    return got[-3:]


def check_texts(got, via, bodies):
    check([(n["via"], n["summary"], n["body"]) for n in got] ==
          [(via, t, b) for t, b in zip(MARKUP_TEXTS, bodies)], "notifications: %s" % got)


def presented(env, app):
    env.wait(lambda: "notification: activated, presenting the window main" in env.stderr_of(app),
             10, "the click to reach the application")


@case(scenario="notify_text", notifications=("--gnome", "--body-markup"), wayland=True)
def without_an_installed_entry_gnome_gets_notifications_as_freedesktop_ones(env):
    app = env.launch()
    got = notification_round(env, 1)
    # The summary is plain text; the body is escaped for a server that reads markup.
    check_texts(got, "org.freedesktop.Notifications", ESCAPED_TEXTS)
    for n in got:
        check(n["app_name"] == "Veloran Calendar"
              and n["hints"].get("desktop-entry") == env.identifier
              and n["actions"] == ["default", ""], "identity: %s" % n)
        check(n["app_icon"] or "image-data" in n["hints"], "no icon: %s" % n)
    env.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications", "--method",
            "org.freedesktop.Notifications.TestInvokeDefault", str(got[0]["id"]))
    presented(env, app)
    # A server without body markup gets the body as it is: the new owner is asked again.
    env.stop_notification_service()
    env.start_notification_service(("--gnome",))
    check_texts(notification_round(env, 2), "org.freedesktop.Notifications", MARKUP_TEXTS)
    check(app.poll() is None, "the application ended")


@case(scenario="notify_text", notifications=("--gnome", "--body-markup"))
def an_installed_application_notifies_through_gnome_and_escapes_for_other_servers(env):
    entry = os.path.join(env.home, ".local/share/applications", env.identifier + ".desktop")
    with open(entry, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Veloran Calendar\nExec=%s\nIcon=%s\n"
                % (env.app, env.identifier))
    app = env.launch()
    got = notification_round(env, 1)
    check_texts(got, "org.gtk.Notifications", MARKUP_TEXTS)
    check(all(n["app_id"] == env.identifier for n in got), "app ids: %s" % got)
    # GNOME Shell runs a notification's default action through the application's own interface.
    action = got[0]["default_action"]
    check(action.startswith("app."), "default action %r" % action)
    env.run("gdbus", "call", "--session", "--dest", env.identifier, "--object-path",
            env.bus_path(), "--method",
            "org.freedesktop.Application.ActivateAction", action[len("app."):], "[]", "{}")
    presented(env, app)
    # Another desktop's server, without org.gtk.Notifications: GLib would hand it the body as is.
    env.stop_notification_service()
    env.start_notification_service(("--body-markup",))
    check_texts(notification_round(env, 2), "org.freedesktop.Notifications", ESCAPED_TEXTS)
    check(app.poll() is None, "the application ended")


@case(scenario="notify_quiet")
def notifications_without_a_session_bus_are_dropped_quietly(env):
    app = env.launch(drop_env=("DBUS_SESSION_BUS_ADDRESS",))
    out = env.wait_report("sent")[0]["data"]
    check(out["answers"] == [None] * 5, "answers: %s" % out)
    time.sleep(1)
    check(app.poll() is None, "the application ended")
    err = env.stderr_of(app)
    # The application's own process; the engine's web process may have its own say.
    warnings = [l for l in err.splitlines() if ("WARNING" in l or "CRITICAL" in l)
                and "(com.tarrowbyworks.velorancalendar:" in l]
    check(len(warnings) <= 1, "warnings:\n" + err)


@case(scenario="notify_quiet")
def notifications_without_a_notification_service_are_dropped_quietly(env):
    app = env.launch()
    out = env.wait_report("sent")[0]["data"]
    check(out["answers"] == [None] * 5, "answers: %s" % out)
    check(out["elapsed"] < 2000, "the sends took %d ms" % out["elapsed"])
    time.sleep(1)
    check(app.poll() is None, "the application ended")
    warnings = env.stderr_of(app).count("notification")
    check(warnings <= 1 + len(re.findall(r"bridge: \w+ plugin:notification", env.stderr_of(app))),
          "more than one warning line:\n" + env.stderr_of(app))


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


@case(scenario="links")
def links_meant_for_a_new_tab_open_in_the_default_handler(env):
    app = env.launch()
    layout = env.wait_report("layout")[0]["data"]
    check(layout["withProgram"] ==
          "Not allowed to open url https://example.test/p with firefox", "%s" % layout)
    check(layout["ftp"] == "Not allowed to open url ftp://example.test/f", "%s" % layout)
    check(layout["file"] == "Not allowed to open url file:///etc/hostname", "%s" % layout)
    check(layout["reveal"] == "`/no/such/file` does not exist", "%s" % layout)
    rects = layout["rects"]
    _, _, _, height = env.main_window()
    bar = height - 780

    plan = [("blank", 1, None), ("alt", 1, "Alt_L"), ("ctrl", 1, "Control_L"),
            ("shift", 1, "Shift_L"), ("middle", 2, None), ("file", 1, None), ("js", 1, None),
            ("cancelled", 1, None), ("span", 1, None), ("img", 1, None), ("shadow", 1, None),
            ("mailto", 1, None), ("tel", 1, None), ("plainmailto", 1, None), ("webcal", 1, None)]
    for name, button, modifier in plan:
        click(env, bar, rects[name], button, modifier)
    opened = env.wait(lambda: len(env.opened_urls()) >= 9 and env.opened_urls(), 15,
                      "the default handler")
    time.sleep(1)
    opened = sorted(env.opened_urls())
    want = sorted(["https://example.test/blank", "https://example.test/ctrl",
                   "https://example.test/shift", "https://example.test/span",
                   "https://example.test/img", "https://example.test/shadow",
                   "mailto:someone@example.test", "tel:+15550100",
                   "mailto:plain@example.test?subject=Q%26A"])
    check(opened == want, "opened %s" % opened)
    clicks = env.reports("clicked")
    check(all(c["data"]["href"] == env.calendar for c in clicks), "the window moved: %s" % clicks)
    tops = [r["href"] for r in env.reports("load") if r["top"]]
    check(tops == [env.calendar], "the page was replaced: %s" % tops)
    # The X server under test has no Meta key GDK recognises, so the page clicks that link
    # itself, with Meta held.
    meta = [c["data"] for c in clicks if c["data"]["id"] == "meta"]
    check(meta and meta[0]["meta"] and not meta[0]["cancelled"], "the Meta click: %s" % meta)

    # A plain click on an ordinary link is the web view's: the window follows it.
    click(env, bar, rects["plain"])
    env.wait(lambda: [e for e in env.requests() if e["path"] == "/calendarapp/second.html?plain"],
             10, "the plain link's navigation")

    # On a page of another origin, a new-tab link does nothing at all: the rule cancels the
    # click and the permission list refuses the open call.
    point, other_bar = other_page_layout(env, app)
    click(env, other_bar, point)
    other = env.wait_report("clicked", where=lambda r: r["data"]["id"] == "otherblank")[0]["data"]
    check(other["cancelled"] and other["href"].startswith("http://127.0.0.1"), "%s" % other)
    time.sleep(1)
    check(sorted(env.opened_urls()) == want, "opened %s" % env.opened_urls())


OFFLINE_BLUE = "#173e63"


@case(server=False, wayland=True)
def the_offline_page_recovers_by_itself_when_the_workspace_is_back(env):
    app = env.launch()
    env.main_window()
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    env.wait(lambda: env.stderr_of(app).count("offline: attempt") >= 2, 20, "a retry")
    attempts = re.findall(r"offline: attempt (\d+), next in (\d+)s: (.*)", env.stderr_of(app))
    check(all(int(delay) >= 1 for _, delay, _ in attempts), "retries: %s" % attempts)
    check(all(why.startswith("The workspace could not be reached at %s: " % env.calendar)
              for _, _, why in attempts), "%s" % attempts)
    check(int(attempts[1][1]) >= int(attempts[0][1]), "no back-off: %s" % attempts)
    check(not env.reports(), "a page loaded without a server")
    env.start_server()
    load = env.wait_report("load", timeout=40)[0]
    check(load["href"] == env.calendar, "loaded %s" % load["href"])
    env.wait(lambda: env.pixel(100, 300) != OFFLINE_BLUE, 10, "the hosted page on screen")


@case(server=False)
def reload_on_the_offline_page_tries_the_workspace_at_once(env):
    app = env.launch()
    env.main_window()
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    # Wait until the next attempt is a while off, then bring the workspace back and press F5.
    env.wait(lambda: re.search(r"offline: attempt \d+, next in ([4-9]|\d\d)s", env.stderr_of(app)),
             30, "a retry at least 4 s off")
    env.start_server()
    started = time.time()
    env.keys("F5", window=env.main_window()[0])
    load = env.wait_report("load", timeout=10)[0]
    check(load["href"] == env.calendar and time.time() - started < 3.5,
          "F5 on the offline page: %s after %.1fs" % (load["href"], time.time() - started))


@case(scenario="foreign_fail")
def a_page_elsewhere_that_fails_is_named_not_retried_and_leads_back(env):
    app = env.launch()
    env.main_window()
    failed = "offline: not retried: The page at http://127.0.0.1:48449/nothing-here could not be loaded"
    env.wait(lambda: failed in env.stderr_of(app), 20, "the failed load")
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    time.sleep(3)
    check("offline: attempt" not in env.stderr_of(app), "a page elsewhere was retried")
    check(len(env.reports("load")) == 1, "loads: %s" % env.reports("load"))
    # Its one button, focused, leads back to the calendar.
    env.keys("Return", window=True)
    back = env.wait_report("back", timeout=20)[0]
    check(back["href"] == env.calendar, "back at %s" % back["href"])


@case(server=False)
def a_certificate_error_is_shown_and_never_bypassed(env):
    key, cert = os.path.join(env.dir, "other.key"), os.path.join(env.dir, "other.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    env.start_server(cert=cert, key=key)
    app = env.launch()
    env.main_window()
    env.wait(lambda: "certificate was refused" in env.stderr_of(app), 20, "the certificate error")
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    time.sleep(3)
    check(not env.reports() and not env.requests(), "the untrusted server was used")


def install_packages():
    """Installs the packages of every variant built, side by side; their variant names."""
    debs = [d for d in os.environ.get("VELORAN_E2E_DEBS", "").split(":") if d]
    if not debs or not all(os.path.exists(d) for d in debs):
        raise Skip("no packages built (run cpack first)")
    if os.geteuid() != 0:
        raise Skip("installing a package needs root")
    r = subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + debs,
                       capture_output=True, text=True, timeout=300,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(r.returncode == 0, "apt-get install failed:\n" + r.stdout + r.stderr)
    return [os.path.basename(d).split("_")[0][len("veloran-"):] for d in debs]


def remove_packages():
    names = ["veloran-" + v for v in VARIANT_PATHS]
    r = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Status}\n"] + names,
                       capture_output=True, text=True)
    installed = [l.split()[0] for l in r.stdout.splitlines() if l.endswith(" installed")]
    if installed:
        subprocess.run(["apt-get", "remove", "-y"] + installed, capture_output=True, timeout=300,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


@case(scenario="notify_quiet", notifications=True)
def the_installed_package_runs_with_its_icon_and_identity(env):
    try:
        variants = install_packages()
        for variant in variants:
            ident = describe(variant)[0]
            for path in ("/usr/bin/veloran-%s" % variant,
                         "/usr/lib/veloran-%s/web-extensions/libveloran-bridge.so" % variant,
                         "/usr/share/applications/%s.desktop" % ident,
                         "/usr/share/metainfo/%s.metainfo.xml" % ident,
                         "/usr/share/icons/hicolor/256x256/apps/%s.png" % ident):
                check(os.path.exists(path), "not installed: " + path)
        ident = "com.tarrowbyworks.velorancalendar"
        env.app = "/usr/bin/veloran-calendar"
        app = env.launch()
        out = env.wait_report("sent")[0]["data"]
        check(out["answers"] == [None] * 5, "the installed bridge: %s" % out)
        wid = env.main_window()[0]
        icon = env.x("xprop", "-id", wid, "_NET_WM_ICON")
        check("Icon (256 x 256)" in icon or "Icon (128 x 128)" in icon,
              "the theme's icon is not on the window: " + icon[:300])
        env.wait(lambda: len(env.notifications()) == 5, 10, "the notifications")
        for n in env.notifications():
            check(n["hints"].get("desktop-entry") == ident and n["app_name"] == "Veloran Calendar",
                  "identity: %s" % n)
        env.keys("ctrl+q", window=wid)
        check(env.exit_status(app) == 0, "Quit should end normally")

        # The other variants installed beside it each find their own page bridge and open their
        # own address.
        for variant in variants:
            if variant == "calendar":
                continue
            env.app = "/usr/bin/veloran-%s" % variant
            other = env.launch()
            address = env.origin + VARIANT_PATHS[variant]
            env.wait_report("load", where=lambda r: r["top"] and r["href"] == address)
            os.killpg(other.pid, signal.SIGTERM)
            other.wait(timeout=10)
    finally:
        remove_packages()


@case(server=False, wayland=True, every_variant=True)
def the_demo_workspace_opens_in_the_window(env):
    here = os.path.dirname(os.path.abspath(__file__))
    demo = subprocess.Popen(["python3", os.path.join(here, "..", "..", "demo", "server.py"),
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


@case(scenario="load", notifications=True)
def a_thousand_calls_and_a_burst_of_notifications_all_get_through(env):
    app = env.launch()
    env.wait_report("ready")
    time.sleep(1.5)
    before = env.rss_kib(app)
    env.set_phase("go")
    done = env.wait_report("done", timeout=60)[0]["data"]
    check(done["answers"] == 1000 and done["allVersion"], "calls: %s" % done)
    check(done["sent"] == 200, "sends: %s" % done)
    # The page's timer must keep firing: within 100 ms, or 400 ms when the UI process runs under
    # AddressSanitizer, which slows every call several times over.
    limit = 400 if "ASAN_OPTIONS" in os.environ else 100
    check(done["callGap"] < limit and done["sendGap"] < limit, "the page's timer stalled: %s" % done)
    env.wait(lambda: len(env.notifications()) >= 200, 30, "200 notifications on the bus")
    titles = {n["summary"] for n in env.notifications()}
    check(titles == {"burst %d" % i for i in range(200)}, "lost: %d" % (200 - len(titles)))
    time.sleep(3)
    after = env.rss_kib(app)
    print("UI process RSS: %d KiB before, %d KiB after the burst" % (before, after))
    # AddressSanitizer keeps freed memory in quarantine, so only a plain build can tell.
    if "ASAN_OPTIONS" not in os.environ:
        check(after <= before * 1.10, "memory grew from %d to %d KiB" % (before, after))


@case(scenario="faults", notifications=True)
def faults_get_error_texts_and_the_notification_service_may_come_and_go(env):
    # Nobody handles tel: addresses here.
    mimeapps = os.path.join(env.home, ".config/mimeapps.list")
    with open(mimeapps) as f:
        kept = [l for l in f if not l.startswith("x-scheme-handler/tel=")]
    with open(mimeapps, "w") as f:
        f.writelines(kept)
    desktop = os.path.join(env.home, ".local/share/applications/veloran-recorder.desktop")
    with open(desktop) as f:
        text = f.read().replace("x-scheme-handler/tel;", "")
    with open(desktop, "w") as f:
        f.write(text)

    app = env.launch()
    odd = env.wait_report("odd")[0]["data"]
    check(odd["loneSurrogate"] == {"error": "malformed call: the message holds a lone UTF-16 "
                                   "surrogate (\\ud800), half of a character and not text"},
          "lone surrogate: %s" % odd)
    check(odd["bigint"]["error"].startswith("arguments cannot be sent"), "%s" % odd)
    check(odd["deep"] == {"error": "argument `paths` must be a list of texts"}, "deep: %s" % odd)
    check(odd["nullCommand"] == {"error": "malformed call: the command name is not text"}, "%s" % odd)
    check(odd["objectCommand"] == {"error": "malformed call: the command name is not text"}, "%s" % odd)
    check(odd["arrayArgs"] == {"error": "malformed call: the arguments are not an object"}, "%s" % odd)
    check(odd["hugeName"]["error"].endswith("not allowed by ACL"), "huge name: %s" % odd["hugeName"]["error"][-80:])
    check(odd["tel"]["error"].startswith("cannot open the address"), "tel: %s" % odd)
    check(odd["huge"] == {"value": None}, "huge notification: %s" % odd["huge"])
    check(odd["longUrl"]["error"].startswith("cannot open the address: it is 200021 bytes long"),
          "long address: %s" % odd["longUrl"])
    check(odd["badUrl"]["error"].startswith("cannot open the address: it is not a valid URL"),
          "bad address: %s" % odd["badUrl"])
    huge = env.wait(lambda: [n for n in env.notifications() if n["summary"].startswith("HHH")], 20,
                    "the oversized notification, cut")[0]
    check(huge["summary"] == "H" * 1021 + "\u2026" and len(huge["body"].encode()) <= 16384,
          "cut to %d and %d bytes" % (len(huge["summary"].encode()), len(huge["body"].encode())))

    env.wait_report("phase", where=lambda r: r["data"]["at"] == "sent-before")
    env.wait(lambda: [n for n in env.notifications() if n["summary"] == "before"], 10, "before")
    service = [p for p in env.procs if "notification_server.py" in " ".join(p.args)][0]
    os.killpg(service.pid, 15)
    service.wait(timeout=10)
    env.set_phase("service-gone")
    gone = env.wait_report("phase", where=lambda r: r["data"]["at"] == "sent-while-gone")[0]
    check(gone["data"]["answer"] == {"value": None}, "a send failed the page: %s" % gone)
    env.start_notification_service()
    env.set_phase("service-back")
    back = env.wait_report("phase", where=lambda r: r["data"]["at"] == "sent-after")[0]
    check(back["data"]["answer"] == {"value": None}, "%s" % back)
    env.wait(lambda: [n for n in env.notifications() if n["summary"] == "after"], 10,
             "notifications once the service is back")
    check(app.poll() is None, "the application ended")


@case(scenario="none")
def a_dead_web_process_is_replaced_and_the_page_comes_back(env):
    app = env.launch()
    env.wait_report("load")
    for round_ in (1, 2, 3):
        pids = env.wait(lambda: env.web_processes(app, settled=True), 10, "a web process")
        for pid in pids:
            os.kill(pid, 9)
        env.wait_report("load", timeout=30, count=round_ + 1)
    loads = [r for r in env.reports("load") if r["top"]]
    for r in loads:
        n = r["data"]["probe"]["notification"]
        check(n == {"permission": "granted", "engine": False}, "page scripts after a reload: %s" % n)
    delays = [int(d) for d in re.findall(r"recovery: web process died, reload \d+ in (\d+)s",
                                         env.stderr_of(app))]
    check(delays == [1, 2, 4], "back-off: %s" % delays)
    check(app.poll() is None, "the application ended")


@case(server=False)
def a_slow_or_cutting_server_leaves_the_window_responsive(env):
    for extra in (["--slow", "10"], ["--cut"]):
        env.start_server(extra=extra)
        app = env.launch()
        # Before the engine draws anything (its web process held as well), the window already
        # shows the page's background, the web view's own white, not the toolkit's.
        held = env.wait(lambda: env.web_processes(app), 10, "a web process")
        for pid in held:
            os.kill(pid, signal.SIGSTOP)
        try:
            env.main_window()
            colour = env.pixel(100, 300)
            check(colour == "#ffffff", "the window before the page shows %s" % colour)
        finally:
            for pid in held:
                os.kill(pid, signal.SIGCONT)
        started = time.time()
        env.activate("about")
        env.wait(lambda: len(env.app_windows()) == 2, 5, "the About dialog (%s)" % extra)
        check(time.time() - started < 5, "the menu was slow to answer")
        env.activate("quit")
        check(env.exit_status(app, timeout=10) == 0, "Quit did not end the application")
        env.stop_server()


@case(scenario="paint_then_rest", wayland=True)
def memory_kept_for_drawing_goes_back_once_the_window_rests(env):
    if os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri")):
        raise Skip("a GPU render node: frames are not drawn on the software path")
    app = env.launch()

    def trims():
        return env.stderr_of(app).splitlines().count("heap trimmed")

    env.wait_report("painting")
    while_painting, dirty_painting = trims(), memory_kib(app.pid)[1]
    env.wait_report("rested")
    check(trims() == while_painting, "the heap was trimmed while frames were coming")
    env.wait(lambda: trims() > while_painting, 5, "the heap trimmed once the window rested")
    if "ASAN_OPTIONS" in os.environ:
        return  # the sanitizer's allocator keeps its own heap, which the trim does not reach
    dirty_rested = memory_kib(app.pid)[1]
    check(dirty_painting - dirty_rested >= 2048,
          "private dirty memory %d KiB while painting, %d KiB at rest" %
          (dirty_painting, dirty_rested))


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


@case(scenario="tray")
def a_tray_icon_reaches_the_desktops_tray_and_its_clicks_the_page(env):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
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


@case(scenario="event_bounds", wayland=True)
def events_reach_only_the_document_that_listens_for_them(env):
    env.start_tray_watcher()
    env.launch()
    ready = env.wait_report("ready")[0]["data"]
    first = env.wait_report("first-tick")[0]["data"]
    check(first == {"own": True, "inner": {"polluted": 1}, "polluted": False},
          "a payload's __proto__ key: %s" % first)
    tray = ready["tray"].get("value")
    check(tray is not None, "tray|new: %s" % ready["tray"])
    item = env.wait(lambda: env.tray_items(), 10, "the tray to see the icon")[0]
    gdbus = ["gdbus", "call", "--session", "--dest", item["sender"], "--object-path",
             item["path"], "--method", "org.kde.StatusNotifierItem.Activate", "1", "2"]
    env.activate("page-%d" % ready["entry"])
    env.run(*gdbus)
    check(env.wait_report("menu-event")[0]["data"]["id"] == "page-entry", "the menu choice")
    check(env.wait_report("tray-event")[0]["data"]["id"] == "bounds", "the tray click")

    def poke():
        # The objects go with the workspace page, so later clicks may be refused: that is fine.
        for call in (lambda: env.activate("page-%d" % ready["entry"]), lambda: env.run(*gdbus)):
            try:
                call()
            except Exception:
                pass

    env.set_phase("flood")
    env.wait_report("flooding")
    deadline = time.time() + 15
    while not env.reports("foreign-ready") and time.time() < deadline:
        poke()
    check(env.reports("foreign-ready"), "the page of another origin never loaded")
    end = time.time() + 1.5
    while time.time() < end:
        poke()
    time.sleep(0.5)
    got = env.reports("foreign-event")
    check(not got, "the page of another origin received %d events, the first %s" %
          (len(got), got[:1]))


@case(scenario="frame_handoff")
def a_click_in_a_frame_of_another_origin_hands_off_nothing_and_a_click_in_the_page_one(env):
    env.launch()
    layout = env.wait_report("handoff-layout")[0]["data"]
    _, _, _, height = env.main_window()
    bar = height - 780
    time.sleep(0.3)
    click(env, bar, layout["frame"])
    env.wait_report("frame-clicked")
    time.sleep(2)
    check(env.opened_urls() == [], "the frame handed off %s" % env.opened_urls())

    click(env, bar, layout["button"])
    env.wait(lambda: env.opened_urls(), 10, "the page's own hand-off")
    time.sleep(1.5)
    opened = env.opened_urls()
    check(len(opened) == 1 and opened[0].endswith("@workspace.test"),
          "one click of the page's own handed off %s" % opened)
    tops = [r["href"] for r in env.reports("load") if r["top"]]
    check(tops == [env.calendar], "the page was replaced: %s" % tops)


def print_lines(env, app):
    """What a test build said of each print request: "dialog for ..." or "refused for ..."."""
    return re.findall(r"^print: (\w+ for .*)$", env.stderr_of(app), re.M)


def close_print_dialog(env, main):
    """Cancels the print dialog with Escape, given the keyboard focus (no window manager gives it
    one), and waits for it to go."""
    dialog = env.wait(lambda: [w[0] for w in env.app_windows() if w[0] != main], 10,
                      "the print dialog")[0]
    x, y, width, height = popups(env, main)[0]
    env.x("xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2))
    env.x("xdotool", "windowfocus", "--sync", dialog)
    time.sleep(0.5)
    env.x("xdotool", "key", "Escape")
    env.wait(lambda: not popups(env, main), 10, "the print dialog to close")


@case(scenario="print_frames")
def print_opens_the_dialog_once_a_press_of_the_page_and_never_for_a_frame_of_another_origin(env):
    app = env.launch()
    layout = env.wait_report("print-layout")[0]["data"]
    wid, _, _, height = env.main_window()
    bar = height - 780
    env.wait_report("top-printed")
    env.wait_report("frame-printed")
    time.sleep(0.5)
    check(len(env.app_windows()) == 1, "a print with no press opened %s" % env.app_windows())
    said = print_lines(env, app)
    check("refused for the top-level document" in said and
          "refused for a frame of https://127.0.0.1:%d" % env.port in said and
          not [line for line in said if line.startswith("dialog")], "print requests: %s" % said)

    # A click in the frame is the frame's: its prints open nothing either.
    click(env, bar, layout["frame"])
    env.wait_report("frame-clicked")
    time.sleep(1)
    check(len(env.app_windows()) == 1, "the frame's click opened %s" % env.app_windows())

    # A click of the page's own: one dialog for the burst of prints it makes.
    before = len(print_lines(env, app))
    click(env, bar, layout["button"])
    env.wait(lambda: len(env.app_windows()) == 2, 10, "the print dialog (%s)" %
             print_lines(env, app)[before:])
    check([w[1] for w in env.app_windows() if w[0] != wid] == ["Print"], "windows: %s" %
          env.app_windows())
    close_print_dialog(env, wid)
    env.wait_report("burst-over")
    time.sleep(0.5)
    burst = print_lines(env, app)[before:]
    check(burst[0] == "dialog for the top-level document" and len(burst) == 6 and
          all(line.startswith("refused") for line in burst[1:]), "the burst: %s" % burst)
    check(len(env.app_windows()) == 1, "windows: %s" % env.app_windows())

    # Another click right after the dialog closed opens none; one a few seconds later does.
    click(env, bar, layout["button"])
    env.wait_report("burst-over", count=2)
    check(len(env.app_windows()) == 1, "a dialog right after the last: %s" % env.app_windows())
    time.sleep(3)
    click(env, bar, layout["button"])
    env.wait(lambda: len(env.app_windows()) == 2, 10, "the print dialog after the pause (%s)" %
             print_lines(env, app)[before:])
    close_print_dialog(env, wid)
    env.wait_report("burst-over", count=3)
    check(print_lines(env, app)[before:].count("dialog for the top-level document") == 2,
          "print requests: %s" % print_lines(env, app)[before:])
    check(app.poll() is None, "the application ended")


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
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_reader.py")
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


@case(scenario="view_keys")
def reload_back_forward_and_print_keys_act_when_the_page_leaves_them(env):
    app = env.launch()
    env.wait_report("shown")
    wid = env.main_window()[0]

    def shown():
        return [r["data"]["path"] for r in env.reports("shown") if r["top"]]

    def phase(text):
        def heard():
            return [r for r in env.reports("phase") if r["top"] and r["data"]["text"] == text]
        before = len(heard())
        env.set_phase(text)
        env.wait(lambda: len(heard()) > before, 10, "the page to hear %r" % text)

    # Cancelled by the page, the keys do nothing.
    phase("keep")
    keys = ["F5", "ctrl+r", "shift+F5", "ctrl+shift+r", "ctrl+p"]
    env.keys(*keys, window=wid)
    downs = env.wait_report("keydown", count=len(keys))
    check(all(d["data"]["kept"] for d in downs), "keydowns: %s" % downs)
    time.sleep(1)
    check(shown() == ["/calendarapp/"], "a cancelled key reloaded: %s" % shown())
    check(len(env.app_windows()) == 1, "a cancelled key printed: %s" % env.app_windows())

    # Left alone, each reload key reloads, with and without the cache.
    phase("pass")
    for n, key in enumerate(["F5", "ctrl+r", "shift+F5", "ctrl+shift+r"], start=2):
        env.keys(key)
        env.wait(lambda: len(shown()) >= n, 10, "a reload on %s" % key)
    pages = [e for e in env.requests() if e["path"] == "/calendarapp/"]
    check(len(pages) == 5, "page requests: %d" % len(pages))

    # Back and forward: Alt+Left, Alt+Right and the mouse's buttons.
    phase("pass go")
    env.wait(lambda: shown()[-1] == "/calendarapp/second.html", 10, "the second page")
    # From here on no page goes anywhere by itself: each page the steps show hears the phase
    # anew, and one that heard "go" would navigate, leaving no page to go forward to.
    phase("pass")
    steps = [("alt+Left", "/calendarapp/"), ("alt+Right", "/calendarapp/second.html"),
             (8, "/calendarapp/"), (9, "/calendarapp/second.html")]
    for n, (step, path) in enumerate(steps):
        # The page says it is shown over the network, which can come before the UI process has
        # taken the navigation into the window's history; a user's next press comes later.
        time.sleep(0.3)
        before = len(shown())
        if isinstance(step, int):
            # (A move to where the pointer already is never ends: each goes somewhere new.)
            env.x("xdotool", "mousemove", "--sync", str(300 + n), "300")
            env.x("xdotool", "click", str(step))
        else:
            env.keys(step)
        env.wait(lambda: len(shown()) > before and shown()[-1] == path, 10,
                 "%s to %s (shown %s, keys %s)" % (step, path, shown(),
                                                   [r["data"] for r in env.reports("keydown")][-3:]))

    # A page that keeps Alt+Left and the reload keys for itself stays where it is.
    phase("keep")
    before = shown()
    env.keys("alt+Left", "F5")
    time.sleep(1)
    check(shown() == before, "a cancelled Alt+Left or F5 moved the page: %s" % shown()[len(before):])

    # Print: the toolkit's print dialog.
    phase("pass")
    time.sleep(0.5)
    env.keys("ctrl+p")
    env.wait(lambda: len(env.app_windows()) == 2, 10, "the print dialog (keys %s)" %
             [r["data"] for r in env.reports("keydown")][-2:])
    dialog = [w for w in env.app_windows() if w[0] != wid][0]
    check(dialog[1] == "Print", "the dialog: %s" % (dialog,))
    check(app.poll() is None, "the application ended")


def find_labels(env, app):
    """The find bar's label, each time it changed (test builds trace it)."""
    return re.findall(r'^find bar: label "(.*)"$', env.stderr_of(app), re.M)


def wait_find_label(env, app, label, after):
    """Waits until the label shows `label`, as a change after the `after` first ones."""
    env.wait(lambda: find_labels(env, app)[after:] and find_labels(env, app)[-1] == label, 10,
             "the find bar to show %r (it showed %s, the page got %s)" % (
                 label, find_labels(env, app)[after:],
                 [r["data"]["key"] for r in env.reports("keydown")]))


def type_then_find_label(env, app, keys, label):
    """Types `keys` and waits until the find bar's label shows `label` as a change after them."""
    shown = len(find_labels(env, app))
    env.keys(*keys)
    wait_find_label(env, app, label, shown)


# Keys in the find bar's entry, with "alpha" three times in the page, and the label after each.
FIND_STEPS = [("Return", "2 of 3"), ("shift+Return", "1 of 3"), ("shift+Return", "3 of 3"),
              ("Return", "1 of 3"), ("ctrl+g", "2 of 3"), ("ctrl+shift+g", "1 of 3")]


@case(scenario="find")
def ctrl_f_finds_in_the_page_counting_matches_and_escape_gives_the_keys_back(env):
    app = env.launch()
    height = env.wait_report("ready")[0]["data"]["innerHeight"]
    wid = env.main_window()[0]

    def heights():
        return [r["data"]["innerHeight"] for r in env.reports("resize")]

    def page_keys():
        return [d["key"] for d in in_order(env.reports("keydown"))]

    env.keys("ctrl+f", window=wid)
    env.wait(lambda: "find bar: open" in env.stderr_of(app), 10, "the find bar")
    env.wait(lambda: heights() and heights()[-1] < height, 10, "the bar to take room above "
             "the page (heights %s)" % heights())

    # Incremental and case-insensitive; Enter, Shift+Enter, Ctrl+G and Ctrl+Shift+G step on and
    # back, wrapping at either end.
    type_then_find_label(env, app, list("ALPHA"), "1 of 3")
    for key, label in FIND_STEPS:
        type_then_find_label(env, app, [key], label)
    time.sleep(0.3)
    check(page_keys() == ["f"], "keys typed into the find bar reached the page: %s" % page_keys())

    # Escape closes the bar and gives the page its keys back.
    env.keys("Escape")
    env.wait(lambda: "find bar: closed" in env.stderr_of(app), 10, "the bar to close")
    env.wait(lambda: heights()[-1] == height, 10, "the page's height back (heights %s)" % heights())
    env.keys("x")
    env.wait(lambda: page_keys() == ["f", "x"], 10, "the key after Escape in the page (%s)"
             % page_keys())

    # Opened again, the bar has the last search, searched anew and selected: typing replaces it.
    type_then_find_label(env, app, ["ctrl+f"], "1 of 3")
    type_then_find_label(env, app, list("beta"), "1 of 1")
    # The same for Ctrl+F in the open bar.
    type_then_find_label(env, app, ["ctrl+f"] + list("alpha"), "1 of 3")

    # With the focus in the page, Ctrl+G goes on too (the page leaves it alone), and Ctrl+F takes
    # the focus back to the bar.
    env.x("xdotool", "mousemove", "--sync", "400", "500")
    env.x("xdotool", "click", "1")
    type_then_find_label(env, app, ["ctrl+g"], "2 of 3")
    type_then_find_label(env, app, ["ctrl+f"] + list("zzz"), "No results")
    check(page_keys() == ["f", "x", "f", "g", "f"], "the page's keys: %s" % page_keys())

    env.keys("Escape")
    env.wait(lambda: env.stderr_of(app).count("find bar: closed") == 2, 10, "the bar to close")
    env.keys("x")
    env.wait(lambda: page_keys()[5:] == ["x"], 10, "the key after Escape in the page (%s)"
             % page_keys())

    # Ctrl+G with the bar closed opens it on the last search.
    type_then_find_label(env, app, ["ctrl+g"], "No results")
    check(env.stderr_of(app).count("find bar: open") == 3, "the bar did not open again")
    check(app.poll() is None, "the application ended")


# The colours of the find marks over a white page: every match yellow, the current one orange.
MARK_COLOURS = {"match": (255, 255, 0), "current": (255, 150, 50)}


def mark_bands(env):
    """The bands of rows of a screenshot of the screen (the main window at its origin) that have
    pixels of each mark colour, top to bottom: {"match": [(top, bottom), ...], "current": ...}."""
    shot = os.path.join(env.dir, "shot.png")
    env.x("import", "-window", "root", shot)
    raw = subprocess.run(["convert", shot, "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=20).stdout
    magic, width, height, depth, pixels = raw.split(maxsplit=4)
    width, height = int(width), int(height)
    rows = {name: [] for name in MARK_COLOURS}
    for y in range(height):
        line = pixels[y * width * 3:(y + 1) * width * 3]
        seen = set(zip(line[0::3], line[1::3], line[2::3]))
        for name, colour in MARK_COLOURS.items():
            if any(all(abs(a - b) <= 3 for a, b in zip(p, colour)) for p in seen):
                rows[name].append(y)
    bands = {}
    for name, ys in rows.items():
        bands[name] = []
        for y in ys:
            if bands[name] and y == bands[name][-1][1] + 1:
                bands[name][-1] = (bands[name][-1][0], y)
            else:
                bands[name].append((y, y))
    return bands


@case(scenario="find_quiet")
def find_in_page_tells_the_page_nothing_and_marks_every_match_and_the_current_one(env):
    app = env.launch()
    env.wait_report("ready")
    wid = env.main_window()[0]
    # What the page saw before the search: its own writing of the body, nothing since.
    time.sleep(0.5)
    mutations, selections = len(env.reports("mutations")), len(env.reports("selectionchange"))
    check(mark_bands(env) == {"match": [], "current": []}, "marks before any search")

    env.keys("ctrl+f", window=wid)
    env.wait(lambda: "find bar: open" in env.stderr_of(app), 10, "the find bar")
    type_then_find_label(env, app, list("needlework"), "1 of 4")

    # Four marks, each a band of its own: the first match the current one, above the others.
    def bands_are(current_at):
        bands = mark_bands(env)
        every = sorted(bands["match"] + bands["current"])
        return (len(bands["match"]) == 3 and len(bands["current"]) == 1 and len(every) == 4
                and every.index(bands["current"][0]) == current_at), bands
    env.wait(lambda: bands_are(0)[0], 10, "the marks of all four matches, the first current "
             "(%s)" % (bands_are(0)[1],))
    type_then_find_label(env, app, ["Return"], "2 of 4")
    env.wait(lambda: bands_are(1)[0], 10, "the second match current (%s)" % (bands_are(1)[1],))

    # The page learnt nothing: no selection, no change of its document, no highlight of its own.
    env.set_phase("tell")
    told = env.wait_report("told")[0]["data"]
    check(told == {"selection": "", "ranges": 0, "highlights": 0}, "the page saw %s" % told)
    changes = [r["data"] for r in env.reports("selectionchange")][selections:]
    check(changes == [], "the page's selection changed while the user searched: %s" % changes)
    records = [r["data"] for r in env.reports("mutations")][mutations:]
    check(records == [], "the page's document changed while the user searched: %s" % records)

    # Closed, the marks go.
    env.keys("Escape")
    env.wait(lambda: "find bar: closed" in env.stderr_of(app), 10, "the bar to close")
    env.wait(lambda: mark_bands(env) == {"match": [], "current": []}, 10, "the marks to go")


@case(scenario="find")
def a_page_that_keeps_ctrl_f_for_itself_gets_no_find_bar(env):
    env.set_phase("keep")
    app = env.launch()
    ready = env.wait_report("ready")[0]["data"]
    check(ready["keep"], "the page does not keep its keys: %s" % ready)
    wid = env.main_window()[0]
    env.keys("ctrl+f", "ctrl+g", "a", window=wid)
    downs = in_order(env.wait_report("keydown", count=3))
    check([(d["key"], d["kept"]) for d in downs] == [("f", True), ("g", True), ("a", True)],
          "the page's keys: %s" % downs)
    time.sleep(1)
    check("find bar" not in env.stderr_of(app), "a kept key opened the find bar: %s"
          % re.findall(r"^find bar: .*$", env.stderr_of(app), re.M))
    check(env.reports("resize") == [], "the page was resized: %s" % env.reports("resize"))


def heard_phase(env, text):
    """Sets the phase and waits for the page to say it heard it (a new report, not an old one)."""
    def heard():
        return [r for r in env.reports("phase") if r["top"] and r["data"]["text"] == text]
    before = len(heard())
    env.set_phase(text)
    env.wait(lambda: len(heard()) > before, 10, "the page to hear %r" % text)


def settings_file(env):
    return os.path.join(env.home, ".config", env.identifier, "settings.json")


def settings_held(env):
    """The settings file's text and what it holds (None when it is not JSON)."""
    with open(settings_file(env)) as f:
        text = f.read()
    try:
        return text, json.loads(text)
    except (ValueError, RecursionError):
        return text, None


def settings_written(env, expected, what, timeout=5):
    """Waits for the settings file to hold `expected`: it is written once the zoom changes pause
    (or at quit). Returns its text."""
    deadline = time.time() + timeout
    while True:
        text, held = None, None
        if os.path.isfile(settings_file(env)):  # not yet when a pipe is in its place
            text, held = settings_held(env)
        if held == expected:
            return text
        if time.time() > deadline:
            raise Failure("%s: the settings file holds %r, not %s" % (what, text, expected))
        time.sleep(0.02)


def zoom_writes(env, app):
    """The levels the application wrote to the settings file, one for each write."""
    return [float(line.split(": ", 1)[1]) for line in env.stderr_of(app).splitlines()
            if line.startswith("zoom written: ")]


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


@case(scenario="zoom")
def zoom_keys_step_as_in_browsers_unless_the_page_keeps_them(env):
    app, wid = open_zoom_page(env, "keep")
    kept = ["ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+KP_Subtract", "ctrl+0"]
    env.keys(*kept, window=wid)
    downs = env.wait_report("keydown", count=len(kept))
    check(all(d["data"]["kept"] and d["data"]["ctrl"] for d in downs), "keydowns: %s" % downs)
    time.sleep(1)
    check(page_widths(env)[-1] == 1120 and
          not [r for r in env.reports("size") if r["data"]["why"] == "resize"],
          "a key the page kept zoomed: %s" % env.reports("size"))
    check(not os.path.exists(settings_file(env)), "settings written without a zoom")

    heard_phase(env, "pass")
    steps = [("ctrl+plus", 1.1), ("ctrl+plus", 1.25), ("ctrl+equal", 1.5), ("ctrl+KP_Add", 1.75),
             ("ctrl+minus", 1.5), ("ctrl+KP_Subtract", 1.25), ("ctrl+0", 1.0),
             ("ctrl+minus", 0.9), ("ctrl+minus", 0.8)]
    for key, level in steps:
        zoom_by(env, lambda: env.keys(key), level, key)
    settings_written(env, {"zoom": 0.8}, "after the keys")
    check(app.poll() is None, "the application ended")


@case(scenario="zoom")
def ctrl_wheel_zooms_unless_the_page_cancels_the_wheel(env):
    app, wid = open_zoom_page(env, "pass")
    env.keys("Escape", window=wid)  # puts the pointer in the window

    def wheel(button, ctrl=True):
        if ctrl:
            env.x("xdotool", "keydown", "ctrl")
        env.x("xdotool", "click", str(button))
        if ctrl:
            env.x("xdotool", "keyup", "ctrl")
        time.sleep(0.15)

    # The page is taller than the window: a turn down it leaves alone zooms out, and scrolls
    # nothing.
    for button, level in [(4, 1.1), (4, 1.25), (5, 1.1), (5, 1.0), (5, 0.9)]:
        zoom_by(env, lambda: wheel(button), level, "ctrl and button %d" % button)
    # Without Ctrl the wheel scrolls.
    wheel(5, ctrl=False)
    wheel(5, ctrl=False)
    env.wait(lambda: len(env.reports("wheel")) == 7, 10, "the plain wheel turns")
    check([w["data"]["ctrl"] for w in env.reports("wheel")] == [True] * 5 + [False] * 2 and
          all(w["data"]["scrollY"] == 0 for w in env.reports("wheel")[:6]),
          "Ctrl+wheel scrolled: %s" % env.reports("wheel"))

    heard_phase(env, "keep")
    turns = len(env.reports("wheel"))
    wheel(4)
    wheel(4)
    env.wait(lambda: len(env.reports("wheel")) >= turns + 2, 10, "the kept wheel turns")
    check(all(w["data"]["ctrl"] and w["data"]["kept"] and w["data"]["scrollY"] > 0
              for w in env.reports("wheel")[turns:]),
          "wheel turns (the plain ones before them scroll): %s" % env.reports("wheel")[turns:])
    time.sleep(1)
    check(abs(page_widths(env)[-1] - css_width(0.9)) <= 1,
          "a wheel turn the page cancelled zoomed: %s" % page_widths(env)[-3:])
    settings_written(env, {"zoom": 0.9}, "after the wheel")
    check(app.poll() is None, "the application ended")


@case(scenario="zoom")
def zoom_is_kept_across_restarts_and_a_bad_settings_file_is_ignored_with_one_warning(env):
    def warnings(p):
        return [line for line in env.stderr_of(p).splitlines() if "settings" in line]

    def first_load(p):
        return env.wait_report("load", where=lambda r: r["top"], count=len(env.apps))[-1]["data"]

    first = env.launch()
    first_load(first)
    wid = env.main_window()[0]
    zoom_by(env, lambda: env.keys("ctrl+plus", "ctrl+plus", window=wid), 1.25, "ctrl+plus twice")
    env.keys("ctrl+q")
    check(env.exit_status(first) == 0, "Quit should end normally")
    text, held = settings_held(env)
    check(held == {"zoom": 1.25}, "the settings file: %s" % text)

    again = env.launch()
    width = first_load(again)["innerWidth"]
    check(abs(width - css_width(1.25)) <= 1, "the zoom after a restart: width %s" % width)
    check(warnings(again) == [], "warnings: %s" % warnings(again))
    env.keys("ctrl+q")
    check(env.exit_status(again) == 0, "Quit should end normally")

    # Each bad file: the page at its own size, one line saying why, and the next zoom writes a
    # good file (keeping a key a later version may have added).
    bad = [("garbage\n", "not valid JSON", {}),
           ('{"zoom": "big", "later": [1]}', '"zoom" is not a number', {"later": [1]}),
           ('{"zoom": 40}', '"zoom" 40 is outside', {}),
           ("[]", "not a JSON object", {})]
    for text, why, kept in bad:
        with open(settings_file(env), "w") as f:
            f.write(text)
        app = env.launch()
        width = first_load(app)["innerWidth"]
        check(width == 1120, "%r: width %s" % (text, width))
        said = warnings(app)
        check(len(said) == 1 and settings_file(env) in said[0] and why in said[0],
              "%r: warnings %s" % (text, said))
        zoom_by(env, lambda: env.keys("ctrl+minus"), 0.9, "ctrl+minus after %r" % text)
        settings_written(env, dict(kept, zoom=0.9), "%r rewritten" % text)
        env.keys("ctrl+q")
        check(env.exit_status(app) == 0, "%r: Quit should end normally" % text)


@case(scenario="zoom")
def a_settings_file_that_is_not_a_small_regular_file_is_refused_at_once(env):
    def make_pipe(path):
        os.mkfifo(path)

    def make_deep(path):
        # 64 KiB of nested keys: written back with indents they would take gigabytes.
        with open(path, "w") as f:
            f.write('{"a":' * 10900 + "1" + "}" * 10900)

    os.makedirs(os.path.dirname(settings_file(env)), exist_ok=True)
    for what, make, why in [("a pipe", make_pipe, "not a regular file"),
                            ("64 KiB of nested keys", make_deep, "nested deeper than 64 levels")]:
        make(settings_file(env))
        started = time.time()
        app = env.launch()
        load = env.wait_report("load", where=lambda r: r["top"], count=len(env.apps),
                               timeout=20)[-1]["data"]
        check(load["innerWidth"] == 1120, "%s: width %s" % (what, load["innerWidth"]))
        said = [line for line in env.stderr_of(app).splitlines() if "settings" in line]
        check(len(said) == 1 and settings_file(env) in said[0] and why in said[0],
              "%s: warnings %s" % (what, said))
        # The next zoom writes a small file soon after, and the window goes on answering. (The
        # pointer, put in the first window, stays in each next one.)
        wid = env.main_window()[0] if len(env.apps) == 1 else None
        keyed = time.time()
        zoom_by(env, lambda: env.keys("ctrl+plus", window=wid), 1.1, "ctrl+plus after %s" % what)
        text = settings_written(env, {"zoom": 1.1}, what, timeout=3)
        written = time.time() - keyed
        check(len(text) < 32 and written < 3, "%s: %d bytes written after %.1f s (started in "
              "%.1f s)" % (what, len(text), written, keyed - started))
        zoom_by(env, lambda: env.keys("ctrl+0"), 1.0, "ctrl+0 after %s" % what)
        env.keys("ctrl+q")
        check(env.exit_status(app) == 0, "%s: Quit should end normally" % what)
        os.remove(settings_file(env))


@case(scenario="zoom")
def a_burst_of_zoom_keys_is_one_write_and_quit_writes_what_waits(env):
    app, wid = open_zoom_page(env, "pass")
    env.keys("Escape", window=wid)  # puts the pointer in the window

    def burst(*keys):
        env.x("xdotool", "key", "--clearmodifiers", "--delay", "60", *keys)

    zoom_by(env, lambda: burst("ctrl+plus", "ctrl+plus", "ctrl+plus"), 1.5, "three ctrl+plus")
    settings_written(env, {"zoom": 1.5}, "after the burst")
    time.sleep(1)
    check(zoom_writes(env, app) == [1.5], "writes: %s" % zoom_writes(env, app))

    # Keys and Quit at once: the write that waits goes to the file before the program ends.
    burst("ctrl+minus", "ctrl+minus", "ctrl+q")
    check(env.exit_status(app) == 0, "Quit should end normally")
    settings_written(env, {"zoom": 1.1}, "after the keys and Quit", timeout=0)
    check(zoom_writes(env, app) == [1.5, 1.1], "writes: %s" % zoom_writes(env, app))


def ctrl_wheel(env, button, times=1):
    """Turns the wheel over the window with Ctrl held."""
    for _ in range(times):
        env.x("xdotool", "keydown", "ctrl")
        env.x("xdotool", "click", str(button))
        env.x("xdotool", "keyup", "ctrl")
        time.sleep(0.15)


@case(scenario="restore")
def a_page_back_from_the_cache_hands_off_its_mail_links_and_zooms_on_ctrl_wheel(env):
    app = env.launch()
    env.wait_report("shown", where=lambda r: r["top"])
    bar = env.main_window()[3] - 780
    env.set_phase("go")
    shown = env.wait_report("shown", count=2)
    check([s["data"]["persisted"] for s in shown] == [False, True] and
          len([r for r in env.requests() if r["path"] == "/calendarapp/?cacheable"]) == 1,
          "the page did not come back from the cache: %s" % shown)
    mail = shown[-1]["data"]["mail"]

    # Once restored, its presses count as its own again: one click, one hand-off.
    click(env, bar, mail)
    env.wait(lambda: env.opened_urls(), 10, "the mail link to open (clicks %s)" %
             env.reports("clicked"))
    time.sleep(1)
    check(env.opened_urls() == ["mailto:back@example.test"], "opened %s" % env.opened_urls())

    # And its Ctrl+wheel turns zoom, without scrolling the page.
    zoom_by(env, lambda: ctrl_wheel(env, 4), 1.1, "ctrl and the wheel up")
    check(all(w["data"]["scrollY"] == 0 for w in env.reports("wheel")) and
          not env.reports("scrolled"), "the turn scrolled: %s" % env.reports("scrolled"))
    check(app.poll() is None, "the application ended")


@case(scenario="restore")
def a_ctrl_wheel_turn_whose_answer_cannot_reach_the_application_goes_on_as_without_the_page(env):
    # A document whose channel has no token cannot answer a turn: on a page taller than the window
    # the engine scrolls, on a short one it hands the turn back and the window zooms.
    for words, scrolls, level in [("untold", True, 1.0), ("untold short", False, 0.9)]:
        env.set_phase(words)
        app = env.launch()
        query = "?" + words.replace(" ", "&")
        env.wait_report("shown", where=lambda r: r["href"].endswith(query))
        env.keys("Escape", window=env.main_window()[0])  # puts the pointer in the window
        before = len(env.reports("wheel"))
        if level == 1.0:
            ctrl_wheel(env, 5)
            env.wait(lambda: len(env.reports("wheel")) > before, 10, "%s: the turn" % words)
        else:
            zoom_by(env, lambda: ctrl_wheel(env, 5), level, "%s: ctrl and the wheel down" % words)
        time.sleep(1)
        scrolled = [r["data"]["scrollY"] for r in env.reports("scrolled") if r["href"].endswith(query)]
        check(bool(scrolled) == scrolls, "%s: scrolled %s" % (words, scrolled))
        check(abs(page_widths(env)[-1] - css_width(level)) <= 1 if page_widths(env) else
              level == 1.0, "%s: the page's widths %s" % (words, page_widths(env)))
        env.keys("ctrl+q")
        check(env.exit_status(app) == 0, "%s: Quit should end normally" % words)


def context_menus(env, app):
    """The entries of each context menu the window showed, in order, as a test build names
    them."""
    return [line.split(": ", 1)[1].split() for line in env.stderr_of(app).splitlines()
            if line.startswith("context menu: ")]


def choose_from_context_menu(env, main, rows, entry):
    """Clicks `entry` of the context menu on the screen. Its rows are 30 pixels high below a
    margin of 7 (as GTK's default theme draws them); the entry must come before any separator."""
    x, y, width, _ = env.wait(lambda: popups(env, main), 10, "the context menu")[0]
    row = rows.index(entry)
    check("separator" not in rows[:row], "a separator above %s: %s" % (entry, rows))
    time.sleep(0.3)
    env.x("xdotool", "mousemove", "--sync", str(x + width // 2), str(y + 22 + 30 * row))
    time.sleep(0.3)
    env.x("xdotool", "click", "1")
    env.wait(lambda: not popups(env, main), 5, "the context menu to close")


@case(scenario="context_menu")
def the_context_menu_keeps_what_works_here_and_opens_a_link_in_the_browser(env):
    app = env.launch()
    layout = env.wait_report("layout")[0]["data"]
    wid, _, _, height = env.main_window()
    bar = height - 780
    time.sleep(0.5)
    click(env, bar, layout["link"], button=3)
    rows = env.wait(lambda: context_menus(env, app), 10, "the context menu")[0]
    check(rows[:3] == ["open-link", "open-link-in-browser", "copy-link"], "entries: %s" % rows)
    check(not {"open-link-in-new-window", "download-link"} & set(rows), "entries: %s" % rows)
    choose_from_context_menu(env, wid, rows, "open-link-in-browser")
    env.wait(lambda: env.opened_urls(), 10, "the default browser")
    check(env.opened_urls() == ["https://example.test/from-menu"], "opened %s" % env.opened_urls())
    check([r["href"] for r in env.reports("load") if r["top"]] == [env.calendar],
          "the window left the page: %s" % env.reports("load"))

    # A page of another origin has the entry too, but the permission list holds its call: the
    # opener is the workspace's.
    env.set_phase("away")
    other, other_bar = other_page_layout(env, app)
    time.sleep(0.5)
    click(env, other_bar, other["link"], button=3)
    rows = env.wait(lambda: context_menus(env, app)[1:], 10, "the second context menu")[0]
    check("open-link-in-browser" in rows, "entries: %s" % rows)
    choose_from_context_menu(env, wid, rows, "open-link-in-browser")
    env.wait(lambda: re.search(r"bridge: refused plugin:opener\|open_url from http://127\.0\.0\.1",
                               env.stderr_of(app)), 10, "the refusal")
    time.sleep(0.5)
    check(env.opened_urls() == ["https://example.test/from-menu"], "opened %s" % env.opened_urls())


@case(scenario="frame_menu_download")
def a_frame_of_another_origin_gets_no_open_in_browser_for_its_links_or_downloads(env):
    app = env.launch()
    link = env.wait_report("frame-ready")[0]["data"]["link"]
    wid, _, _, height = env.main_window()
    bar = height - 780

    # Its downloads are named as its own and offer no browser.
    def notices():
        return re.findall(r"^download notice: (Downloads.*)$", env.stderr_of(app), re.M)
    said = "Downloads are not available in %s: %s (asked for by https://127.0.0.1:%d) [browser: none]"
    want = [said % (env.product, "veloran-download-probe.bin", env.port)] * 2
    env.wait(lambda: notices() == want, 10, "the notices (%s)" % notices())

    # Its links get no "Open Link in Browser".
    time.sleep(0.5)
    click(env, bar, link, button=3)
    rows = env.wait(lambda: context_menus(env, app), 10, "the context menu")[0]
    check("open-link" in rows and "open-link-in-browser" not in rows, "entries: %s" % rows)
    env.wait(lambda: popups(env, wid), 10, "the context menu on the screen")
    env.x("xdotool", "key", "Escape")
    env.wait(lambda: not popups(env, wid), 5, "the context menu to close")
    time.sleep(0.5)
    check(env.opened_urls() == [], "opened %s" % env.opened_urls())
    check(app.poll() is None, "the application ended")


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


@case(scenario="context_menu")
def a_misspelt_word_in_a_text_field_gets_suggestions_in_the_context_menu(env):
    # A British locale, where only the American dictionary is installed (hunspell-en-us): the
    # fields are checked in the nearest language there is.
    env.env["LANG"] = "en_GB.UTF-8"
    app = env.launch()
    layout = env.wait_report("layout")[0]["data"]
    check("spelling: en_US" in env.stderr_of(app).splitlines(), env.stderr_of(app)[-1000:])
    wid, _, _, height = env.main_window()
    time.sleep(0.5)
    click(env, height - 780, layout["field"], button=3)
    rows = env.wait(lambda: context_menus(env, app), 10, "the context menu")[0]
    guesses = rows[:rows.index("separator")] if "separator" in rows else rows
    check(guesses and set(guesses) == {"spelling-guess"}, "entries: %s" % rows)
    check({"ignore-spelling", "learn-spelling", "cut", "copy", "paste"} <= set(rows),
          "entries: %s" % rows)
    choose_from_context_menu(env, wid, rows, "spelling-guess")
    value = env.wait_report("field")[-1]["data"]["value"]
    check(value != "helo" and value.isalpha(), "the field: %r" % value)



def toolkit_versions():
    """The GTK and WebKitGTK versions the application was built against, as tuples of ints."""
    def version(module):
        out = subprocess.run(["pkg-config", "--modversion", module], capture_output=True,
                             text=True, check=True).stdout
        return tuple(int(v) for v in out.strip().split("."))
    return version("gtk4"), version("webkitgtk-6.0")


def below(tree, index):
    """The nodes of an accessible tree (a11y_reader.py's rows) beneath row `index`."""
    depth, out = tree[index][0], []
    for row in tree[index + 1:]:
        if row[0] <= depth:
            break
        out.append(row)
    return out


@case(scenario="accessible")
def a_screen_reader_reads_the_page_in_the_applications_accessible_tree(env):
    env.start_accessibility_bus()
    # As a user's session starts it: nothing of the harness's that turns accessibility off.
    app = env.launch(drop_env=("GTK_A11Y", "NO_AT_BRIDGE"))
    env.wait_report("ready")
    env.main_window()

    def window():
        tree = env.accessible_tree(app)["tree"]
        frames = [i for i, row in enumerate(tree) if row[:3] == [1, "frame", env.product]]
        return (tree, frames[0]) if frames else None
    tree, frame = env.wait(window, 20, "the window in the accessibility tree")
    names = [row[2] for row in below(tree, frame) if row[1] == "menu item"]
    check(names[:6] == [env.product, "File", "Edit", "View", "Window", "Help"],
          "menu bar: %s" % names)

    gtk_version, _ = toolkit_versions()
    if gtk_version < (4, 14):
        raise Skip("GTK %s can show no other process's accessible objects (GtkAtSpiSocket came "
                   "with 4.14): WebKitGTK built against it puts none of the page in the tree"
                   % ".".join(map(str, gtk_version)))

    def document():
        tree, frame = window()
        rows = below(tree, frame)
        docs = [i for i, row in enumerate(rows) if row[1] == "document web"]
        return (rows, docs[0]) if docs else None
    rows, doc = env.wait(document, 20, "the page in the window's tree")
    check(rows[doc][2] == "Workspace test page calendarapp/index.html", "document %r" % rows[doc])
    page = [(role, text) for _, role, _, text in below(rows, doc)]
    check(("heading", "calendarapp/index.html") in page, "no heading: %s" % page)
    check(("paragraph", "Three meetings are planned for today.") in page,
          "no paragraph: %s" % page)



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



def traced(env, app, what):
    """What a test build traced of one of the window's strips or notes, in order."""
    return re.findall(r"^%s: (.*)$" % re.escape(what), env.stderr_of(app), re.M)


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


def scheme_reports(env):
    """What the page said of its colour scheme, in order: (cause, dark, theme)."""
    return [(r["cause"], r["dark"], r["theme"]) for r in in_order(env.reports("scheme"))]


def menu_bar_shade(env):
    """The brightness (0 to 255) of an empty spot of the menu bar, right of its titles."""
    height = env.main_window()[3]
    colour = env.pixel(1000, height - 780 - 6)
    check(colour is not None, "no pixel")
    return sum(int(colour[i:i + 2], 16) for i in (1, 3, 5)) // 3


def wait_scheme(env, dark, count, what):
    """Waits for the page's `count`th report, which must say `dark` (and the theme query with it),
    and for the menu bar to turn that way too."""
    got = env.wait(lambda: scheme_reports(env)[count - 1:count], 10, what)[0]
    theme = "dark" if dark else "light"
    check(got[1:] == (dark, theme), "%s: the page says %s" % (what, scheme_reports(env)))
    env.wait(lambda: (menu_bar_shade(env) < 96) == dark, 10, "the menu bar %s (%s)" % (
        theme, menu_bar_shade(env)))


@case(scenario="color_scheme", wayland=True)
def the_window_follows_the_desktops_color_scheme_as_it_changes(env):
    env.start_settings_portal("--scheme", "2")
    app = env.launch()
    wait_scheme(env, False, 1, "the page at load")
    check(menu_bar_shade(env) > 192, "a light menu bar is %d bright" % menu_bar_shade(env))
    env.set_color_scheme(1)
    wait_scheme(env, True, 2, "the page once the desktop prefers dark")
    env.set_color_scheme(0)
    wait_scheme(env, False, 3, "the page once the desktop has no preference")
    check(menu_bar_shade(env) > 192, "a light menu bar is %d bright" % menu_bar_shade(env))
    check([c[0] for c in scheme_reports(env)] == ["load", "change", "change"],
          "the page's reports: %s" % scheme_reports(env))
    check([c["method"] for c in env.portal_calls()] == ["ReadOne"],
          "the portal's calls: %s" % env.portal_calls())
    check(app.poll() is None, "the application ended")


@case(scenario="color_scheme", wayland=True)
def without_a_portal_gnomes_setting_counts_and_an_older_portal_is_read_over_it(env):
    # GNOME's settings in a file of the test's, which GLib watches for changes.
    env.env["GSETTINGS_BACKEND"] = "keyfile"
    keyfile = os.path.join(env.home, ".config", "glib-2.0", "settings", "keyfile")
    os.makedirs(os.path.dirname(keyfile))

    def gnome_prefers(value):
        with open(keyfile + ".tmp", "w") as f:
            f.write("[org/gnome/desktop/interface]\ncolor-scheme='%s'\n" % value)
        os.replace(keyfile + ".tmp", keyfile)

    # No portal and no setting of GNOME's: light, with nothing to say about it.
    app = env.launch()
    wait_scheme(env, False, 1, "the page at load")
    time.sleep(0.5)
    # The application's own process; the engine's web process may have its own say.
    said = [l for l in env.stderr_of(app).splitlines() if "color scheme" in l
            or ("WARNING" in l or "CRITICAL" in l) and "(%s:" % env.identifier in l]
    check(said == [], "the application said:\n" + "\n".join(said))
    gnome_prefers("prefer-dark")
    wait_scheme(env, True, 2, "the page once GNOME prefers dark")
    gnome_prefers("default")
    wait_scheme(env, False, 3, "the page once GNOME has no preference")
    env.activate("quit")
    check(env.exit_status(app) == 0, "Quit should end normally")

    # A portal from before ReadOne, read with Read, says dark over GNOME's light.
    gnome_prefers("prefer-light")
    env.start_settings_portal("--scheme", "1", "--old")
    before = len(env.reports("scheme"))
    env.launch()
    env.wait(lambda: len(env.reports("scheme")) > before, 10, "the page at load")
    dark = env.wait(lambda: [r["data"] for r in env.reports("scheme")[before:]
                             if r["data"]["dark"]], 10, "the page dark: %s" % scheme_reports(env))
    check(dark[0]["theme"] == "dark", "the theme query says %s" % dark[0])
    env.wait(lambda: menu_bar_shade(env) < 96, 10, "the menu bar dark")
    # (GDBus answers the unknown ReadOne itself, so the portal records Read alone.)
    check([c["method"] for c in env.portal_calls()] == ["Read"],
          "the portal's calls: %s" % env.portal_calls())


@case(scenario="color_scheme", wayland=True)
def a_dark_variant_the_user_set_for_gtk_stays_whatever_the_desktop_prefers(env):
    folder = os.path.join(env.home, ".config", "gtk-4.0")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=true\n")
    env.start_settings_portal("--scheme", "2")
    app = env.launch()
    wait_scheme(env, True, 1, "the page at load")
    env.wait(env.portal_calls, 10, "the portal to be asked")
    for value in (1, 0, 2):
        env.set_color_scheme(value)
    time.sleep(1)
    check(scheme_reports(env) == [("load", True, "dark")], "the page's reports: %s"
          % scheme_reports(env))
    check(menu_bar_shade(env) < 96, "a dark menu bar is %d bright" % menu_bar_shade(env))
    check(app.poll() is None, "the application ended")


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


@case(scenario="visibility")
def a_covered_window_hides_the_page_which_paints_at_once_when_uncovered(env):
    wid, page = visible_page_under_a_window_manager(env)
    width, height = (int(v) for v in env.x("xdotool", "getdisplaygeometry").split())
    covered_at = time.time()
    cover = Cover(env, 0, 0, width, height)
    hidden = env.wait_report("visibility", 10, where=lambda r: r["data"]["state"] == "hidden")[0]
    took = time.time() - covered_at
    check(took < 1.0, "the page read hidden %.2f s after it was covered" % took)
    check(hidden["data"]["hidden"] is True, "document.hidden: %r" % hidden)
    time.sleep(1.5)  # some 100 animation frames, were the page still drawn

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

