"""Closing and quitting: the question of a page that would lose what was typed, and pages that
let go at once or cannot answer in time."""
import re
import time

from cases import case
from harness import Failure, check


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
