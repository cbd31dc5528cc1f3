"""Printing: the print dialog for a press of the page, never for a frame of another origin."""
import re
import time

from cases import case
from features.shared import click, popups
from harness import check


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
