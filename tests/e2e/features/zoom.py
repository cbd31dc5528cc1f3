"""Zoom: keys and Ctrl+wheel as in browsers unless the page keeps them, the level kept in the
settings file, and the Ctrl+wheel of a page back from the cache."""
import json
import os
import time

from cases import case
from features.shared import click, css_width, heard_phase, open_zoom_page, page_widths, zoom_by
from harness import Failure, check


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
