"""The context menu: what it keeps, Open Link in Browser, none of that for a frame of another
origin, and spelling suggestions."""
import re
import time

from cases import case
from features.shared import click, other_page_layout, popups
from harness import check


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
