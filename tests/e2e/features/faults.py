"""Load, faults and recovery: a thousand calls and a burst of notifications, odd calls and a
notification service that comes and goes, a dead web process, a slow or cutting server, and the
memory kept for drawing given back once the window rests."""
import os
import re
import signal
import time

from cases import case
from harness import Skip, check, memory_kib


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
