"""Downloads: nothing is saved, and the window names a refused download and offers the browser for
web addresses."""
import os
import re
import time

from cases import case
from harness import check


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
