"""Find in page: the find bar's search and keys, what the page learns of it (nothing) and the
marks it draws, and a page that keeps Ctrl+F."""
import os
import re
import subprocess
import time

from cases import case
from features.shared import in_order
from harness import check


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
