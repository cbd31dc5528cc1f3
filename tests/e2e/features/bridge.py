"""The page bridge and page scripts: scripts at document start in the top frame only, the
variant's identity, every call held to the permission list and judged by the document that made
it, and events only for the document that listens."""
import os
import re
import time

from cases import case
from harness import check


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
        "transportLeft": "undefined",
        # The channel's transport reaches no script of the page by any name: the shell adds no
        # global beyond the page API's, neither before the page did anything nor once it loaded.
        "shellGlobals": {"early": ["__VELORAN_DESKTOP__", "__VELORAN_INTERNALS__",
                                   "__VELORAN_SHELL__"],
                         "loaded": ["__VELORAN_DESKTOP__", "__VELORAN_INTERNALS__",
                                    "__VELORAN_SHELL__"]},
        "transportFound": {"early": [], "loaded": []},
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
