"""Permissions and capture: the workspace's camera and microphone, the permission bar's questions
to another origin, questions nobody answers, the location, and the capture indicator."""
import os
import re
import time

from cases import case
from harness import Failure, check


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
