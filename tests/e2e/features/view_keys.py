"""The view keys: reload, back and forward, and print, when the page leaves them alone."""
import time

from cases import case
from harness import check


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
