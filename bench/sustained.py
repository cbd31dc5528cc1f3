#!/usr/bin/python3
"""The sustained mode: what each program costs while it stays open, as a calendar or a chat does
all day. Called by run.sh --sustained (see README.md in this folder).

In each round every program starts once on a fresh home, under its own Xvfb with a window manager
(openbox), and sits on the sustained page of the bench server (server.py --page sustained). Then
it goes through the same phases, one after the other:

- CPU of the whole process tree over WINDOW seconds while the page animates (a CSS spinner, a
  requestAnimationFrame loop, a 50 ms timer), while it is visible and static, while it animates
  minimised, and while it animates covered by another window;
- memory (PSS of the tree) before and after walks of the application's routes (history routes
  and full loads), and after streams of bridge calls and of events.

The programs take turns round by round. Everything a run starts is ended by its process id."""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench  # noqa: E402
from bench import (CALENDAR, control, cpu_ms, end, home_environment, log, memory_kib,  # noqa: E402
                   process_tree, read_lines, start_session, wait_for)
from harness import PlainWindow  # noqa: E402

WINDOW = 10.0       # seconds of each CPU figure
# The phases where the page draws nothing, whose CPU is also split by thread: what is left there
# is timers and messages, not drawing.
QUIET_PHASES = ("cpu.static", "cpu.minimised", "cpu.covered")
SETTLE = 2.0        # after a change of state, before its CPU count starts
MEMORY_SETTLE = 2.0  # after a walk or a stream, before its memory sample
WALK = 100          # navigations per walk; two walks
CALLS = 10000       # bridge calls per stream; two streams
EVENTS = 2000       # events per stream (and a tenth as many listeners added and taken away)


# --- the X side: the window manager's client list, minimising, covering ------------------------

def xprop_root(display, atom):
    out = subprocess.run(["xprop", "-display", display, "-root", atom], capture_output=True,
                         text=True, timeout=10).stdout
    if "#" not in out and "=" not in out:
        return []
    value = out.split("#", 1)[-1] if "#" in out else out.split("=", 1)[-1]
    return [int(v.strip(), 16) for v in value.split(",") if v.strip().startswith("0x")]


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=10)


def window_state(display, window):
    out = subprocess.run(["xprop", "-display", display, "-id", str(window), "_NET_WM_STATE"],
                         capture_output=True, text=True, timeout=10).stdout
    return out.split("=", 1)[-1].strip() if "=" in out else ""


class Cover:
    """A plain managed window the size of the screen, raised over the program's window."""

    def __init__(self, display):
        self.window = PlainWindow(display, 0, 0, 1920, 1080)
        time.sleep(0.3)
        w = self.window.id
        xdotool(display, "windowmove", w, "0", "0")
        xdotool(display, "windowsize", w, "100%", "100%")
        xdotool(display, "windowactivate", w)
        self.window.sync()

    def close(self):
        self.window.close()


# --- processes ------------------------------------------------------------------------------------

def role(pid, comm):
    """A process's part: Chromium's processes all carry one name, their --type tells them apart."""
    if comm != "chromium":
        return comm
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # Chromium rewrites its command line into one string, arguments parted by spaces.
            args = f.read().replace(b"\0", b" ").split()
    except OSError:
        return comm
    for a in args:
        if a.startswith(b"--type="):
            kind = a[7:].decode()
            if kind == "utility":
                for b in args:
                    if b.startswith(b"--utility-sub-type="):
                        return "chromium " + b.split(b".")[-1].decode()
            return "chromium " + kind
    return "chromium browser"


def cpu_sample(pid):
    """{pid: (role, CPU ms)} over the tree."""
    out = {}
    for p, comm in process_tree(pid):
        ms = cpu_ms(p)
        if ms is not None:
            out[p] = (role(p, comm) if p != pid else "main", ms)
    return out


def cpu_between(before, after):
    """The tree's CPU between two samples, and by role."""
    by_role = {}
    for pid, (name, ms) in after.items():
        spent = ms - before.get(pid, (None, 0.0))[1]
        by_role[name] = by_role.get(name, 0.0) + spent
    return sum(by_role.values()), by_role


def thread_sample(pid):
    """{(pid, tid): (role, thread name, ns on a CPU, times run)} over the tree, from each thread's
    schedstat: nanoseconds, not the 10 ms steps of the kernel's CPU clock, and the wake-ups."""
    out = {}
    for p, comm in process_tree(pid):
        name = role(p, comm) if p != pid else "main"
        try:
            tids = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for t in tids:
            try:
                with open("/proc/%d/task/%s/comm" % (p, t)) as f:
                    thread = f.read().strip()
                with open("/proc/%d/task/%s/schedstat" % (p, t)) as f:
                    ns, _, runs = f.read().split()
            except (OSError, ValueError):
                continue
            # A process's main thread and the threads it leaves unnamed carry the same name:
            # the main thread is told apart by its number.
            if int(t) == p:
                thread = "main"
            out[(p, t)] = (name, thread, int(ns), int(runs))
    return out


def threads_between(before, after):
    """{"role/thread": (ms, wake-ups)} between two thread samples; a thread's number in a name
    (pool workers) is left out, so that alike threads add up."""
    out = {}
    for k, (name, thread, ns, runs) in after.items():
        _, _, ns0, runs0 = before.get(k, (name, thread, 0, 0))
        if runs == runs0:
            continue
        key = "%s/%s" % (name, thread.rstrip("0123456789"))
        ms, wakes = out.get(key, (0.0, 0))
        out[key] = (ms + (ns - ns0) / 1e6, wakes + runs - runs0)
    return out


def pss_by_role(pid):
    """{role: PSS MiB} over the tree."""
    out = {}
    for p, comm in process_tree(pid):
        name = role(p, comm) if p != pid else "main"
        out[name] = out.get(name, 0.0) + memory_kib(p)[0] / 1024.0
    return out


class Run:
    """One program, one start, all the phases."""

    def __init__(self, program, reports_file, keep_dir):
        self.program = program
        self.reports_file = reports_file
        self.keep_dir = keep_dir
        self.dir = tempfile.mkdtemp(prefix="veloran-sustained-%s-" % program["name"])
        self.home = os.path.join(self.dir, "home")
        self.started = []
        self.figures = {}
        self.split = {}
        self.threads = {}  # each CPU window's {"role/thread": (ms, wake-ups)}
        self.memory_split = {}
        self.visibility = {}
        self.notes = []

    def log_file(self, name):
        return open(os.path.join(self.dir, name + ".log"), "ab")

    def environment(self):
        env = home_environment(self.home)
        self.xserver, _ = start_session(env, self.log_file, self.started)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                              stdout=self.log_file("wm"), stderr=subprocess.STDOUT,
                              start_new_session=True)
        self.started.append((wm.pid, True))
        if not wait_for(lambda: xprop_root(env["DISPLAY"], "_NET_SUPPORTING_WM_CHECK"), 15, 0.05):
            raise RuntimeError("the window manager did not start")
        return env

    def order(self, what, timeout=600, **more):
        """Hands the page one order and waits until it says it is done."""
        seen = len(read_lines(self.reports_file))
        bench.control_body("cmd", dict(more, **{"do": what}))
        event = "walked" if what == "walk" else "did"
        got = wait_for(lambda: self.app.poll() is not None or next(
            (r for r in read_lines(self.reports_file, seen) if r["data"].get("event") == event),
            None), timeout, 0.05)
        if self.app.poll() is not None:
            raise RuntimeError("the program ended during '%s' (status %s)" % (
                what, self.app.returncode))
        if not got:
            raise RuntimeError("the page did not finish '%s'" % what)
        return got["data"]

    def cpu_window(self, key, count_frames=False):
        time.sleep(SETTLE)
        if count_frames:
            frames, since = self.order("count")["result"]["frames"], time.time()
        before = cpu_sample(self.app.pid)
        threads = thread_sample(self.app.pid)
        xserver = cpu_ms(self.xserver)
        time.sleep(WINDOW)
        total, by_role = cpu_between(before, cpu_sample(self.app.pid))
        self.threads[key] = threads_between(threads, thread_sample(self.app.pid))
        if key in QUIET_PHASES:
            # The same window to the microsecond: the sum over the tree's threads. The process
            # figure moves in the kernel clock's 10 ms steps, one step each process, which is as
            # much as the whole of these phases; a thread that ends within the window is left
            # out here.
            self.figures["exact." + key[4:]] = sum(
                ms for ms, _ in self.threads[key].values()) * 10.0 / WINDOW
        if count_frames:
            # The page's animation frames per second: the pace the engine keeps. Engines keep
            # different paces where the screen tells no refresh rate (Xvfb), so the CPU is also
            # given per frame.
            fps = (self.order("count")["result"]["frames"] - frames) / (time.time() - since)
            self.figures["page.fps"] = fps
            if fps > 0:
                self.figures["cpu.frame"] = total / (fps * WINDOW)
        self.figures[key] = total * 10.0 / WINDOW
        self.split[key] = by_role
        shown = [r["data"]["state"] for r in read_lines(self.reports_file, self.seen)
                 if r["data"].get("event") == "visibility"]
        self.visibility[key] = shown[-1] if shown else "visible"
        # Not the program's own, but spent on its behalf: what it hands the X server to show.
        self.figures["x" + key] = (cpu_ms(self.xserver) - xserver) * 10.0 / WINDOW

    def returned(self, key, seen):
        """The page's first animation frame after it reads visible again, in ms; nothing where
        it never read hidden (it then has no return to measure)."""
        got = wait_for(lambda: next((r for r in read_lines(self.reports_file, seen)
                                     if r["data"].get("event") == "returned"), None), 3, 0.05)
        if got:
            self.figures[key] = got["data"]["after"]
        time.sleep(0.5)

    def memory(self, key):
        """The least of five samples half a second apart: a collection of the script heap that
        is due soon after a walk or a stream should not count as kept memory."""
        time.sleep(MEMORY_SETTLE)
        samples = []
        for _ in range(5):
            samples.append(pss_by_role(self.app.pid))
            time.sleep(0.5)
        self.memory_split[key] = min(samples, key=lambda s: sum(s.values()))
        self.figures[key] = sum(self.memory_split[key].values())

    def execute(self):
        try:
            self._execute()
        finally:
            self.close()
        return self

    def _execute(self):
        env = self.environment()
        env.update(self.program.get("env", {}))
        display = env["DISPLAY"]
        control("reset")
        self.seen = seen = len(read_lines(self.reports_file))
        self.app = subprocess.Popen(self.program["argv"](self.home), env=env,
                                    stdin=subprocess.DEVNULL, stdout=self.log_file("program"),
                                    stderr=self.log_file("program.err"), start_new_session=True)
        self.started.append((self.app.pid, True))
        loaded = wait_for(lambda: self.app.poll() is not None or next(
            (r for r in read_lines(self.reports_file, seen) if r["data"].get("event") == "load"),
            None), 60, 0.05)
        if self.app.poll() is not None:
            raise RuntimeError("the program ended early (status %s)" % self.app.returncode)
        if not loaded:
            raise RuntimeError("no load report from the page")
        clients = wait_for(lambda: xprop_root(display, "_NET_CLIENT_LIST"), 15, 0.05)
        if not clients:
            raise RuntimeError("the window manager manages no window of the program")
        window = clients[0]
        time.sleep(1.0)

        self.order("animate")
        self.cpu_window("cpu.animating", count_frames=True)
        self.order("stop")
        self.cpu_window("cpu.static")

        self.order("animate")
        xdotool(display, "windowminimize", str(window))
        if "HIDDEN" not in window_state(display, window):
            self.notes.append("the window did not show as minimised")
        self.cpu_window("cpu.minimised")
        seen = len(read_lines(self.reports_file))
        xdotool(display, "windowactivate", str(window))
        self.returned("return.minimised", seen)

        cover = Cover(display)
        try:
            self.cpu_window("cpu.covered")
        finally:
            seen = len(read_lines(self.reports_file))
            cover.close()
        self.returned("return.covered", seen)
        self.order("stop")
        time.sleep(0.5)

        self.memory("memory.start")
        self.order("walk", count=WALK)
        self.memory("nav.100")
        self.order("walk", count=WALK)
        self.memory("nav.200")
        self.figures["nav.growth"] = self.figures["nav.200"] - self.figures["nav.100"]
        self.growth_split = {r: self.memory_split["nav.200"].get(r, 0.0) - m
                             for r, m in self.memory_split["nav.100"].items()}

        for key, what, count in (("calls", "calls", CALLS), ("events", "events", EVENTS)):
            first = self.order(what, count=count)["result"]
            if not first.get("api"):
                continue
            self.memory(key + ".1")
            self.order(what, count=count)
            self.memory(key + ".2")
            self.figures[key + ".growth"] = self.figures[key + ".2"] - self.figures[key + ".1"]
            if what == "events" and first.get("got") != count:
                self.notes.append("%s of %d events came back" % (first.get("got"), count))

    def close(self):
        pids = list(self.started)
        app = getattr(self, "app", None)
        if app is not None:
            tree = [(p, False) for p, _ in process_tree(app.pid)[1:]]
            end([(app.pid, True)] + tree)
            pids = [p for p in pids if p[0] != app.pid]
        end(list(reversed(pids)))
        if self.keep_dir:
            shutil.copytree(self.dir, os.path.join(self.keep_dir, os.path.basename(self.dir)),
                            dirs_exist_ok=True, ignore=shutil.ignore_patterns("home"))
        shutil.rmtree(self.dir, ignore_errors=True)


# --- the table --------------------------------------------------------------------------------

ROWS = [
    ("cpu.animating", "CPU per 10 s: animating, visible", "ms"),
    ("cpu.static", "CPU per 10 s: visible, static", "ms"),
    ("cpu.minimised", "CPU per 10 s: animating, minimised", "ms"),
    ("cpu.covered", "CPU per 10 s: animating, covered by another window", "ms"),
    ("exact.static", "  the same to the microsecond (threads' sum): static", "ms"),
    ("exact.minimised", "  the same to the microsecond (threads' sum): minimised", "ms"),
    ("exact.covered", "  the same to the microsecond (threads' sum): covered", "ms"),
    ("return.minimised", "first frame after the page reads visible, restored", "ms"),
    ("return.covered", "first frame after the page reads visible, uncovered", "ms"),
    ("page.fps", "page's animation frames per second, animating", "1/s"),
    ("cpu.frame", "CPU per animation frame, animating", "ms"),
    ("xcpu.animating", "X server's CPU per 10 s, animating (not in the tree)", "ms"),
    ("xcpu.covered", "X server's CPU per 10 s, covered (not in the tree)", "ms"),
    ("memory.start", "PSS of the tree, before the walks", "MiB"),
    ("nav.100", "PSS after 100 navigations", "MiB"),
    ("nav.200", "PSS after 200 navigations", "MiB"),
    ("nav.growth", "PSS growth, navigations 100 -> 200", "MiB"),
    ("calls.2", "PSS after %d bridge calls" % (2 * CALLS), "MiB"),
    ("calls.growth", "PSS growth over the second %d calls" % CALLS, "MiB"),
    ("events.2", "PSS after %d events" % (2 * EVENTS), "MiB"),
    ("events.growth", "PSS growth over the second %d events" % EVENTS, "MiB"),
]

# ("ratio", program, limit): our median at most limit times its median;
# ("plus", program, limit): at most its median plus limit, in the row's unit;
# ("max", None, limit): at most limit, in the row's unit.
TARGETS = {
    "cpu.animating": [("ratio", "chromium", 1.2)],
    "cpu.static": [("plus", "chromium", 10.0)],
    "cpu.minimised": [("plus", "chromium", 10.0)],
    "cpu.covered": [("plus", "chromium", 10.0)],
    "exact.static": [("plus", "chromium", 10.0)],
    "exact.minimised": [("plus", "chromium", 10.0)],
    "exact.covered": [("plus", "chromium", 10.0)],
    "return.minimised": [("max", None, 50.0)],
    "return.covered": [("max", None, 50.0)],
    "nav.growth": [("plus", "chromium", 0.0)],
}


def target_cell(key, unit, medians):
    ours = medians.get("ours")
    out = []
    for kind, against, limit in TARGETS.get(key, []):
        if kind == "max":
            if ours is not None:
                out.append("<= %s %s: %s" % (bench.fmt(limit), unit,
                                             "met" if ours <= limit else "MISSED"))
            continue
        other = medians.get(against)
        if other is None or ours is None:
            continue
        if kind == "ratio":
            got = ours / other if other else None
            want = "<= %.2fx %s" % (limit, against)
            shown = "%.2fx" % got if got is not None else "n/a"
            met = got is not None and got <= limit
        else:
            want = "<= %s %s + %s" % (against, bench.fmt(limit), unit)
            shown = "%s %s" % (bench.fmt(ours - other), "more" if ours >= other else "less")
            met = ours <= other + limit
        out.append("%s: %s %s" % (want, shown, "met" if met else "MISSED"))
    return "; ".join(out)


def print_table(programs, results, pages):
    others = programs[1:]
    head = ["figure", "unit"] + [p["title"] for p in programs] + \
        ["ours/" + p["short"] for p in others] + ["page reads", "target: ours vs it"]
    rows = []
    for key, label, unit in ROWS:
        cols, medians = [], {}
        for p in programs:
            vals = results[p["name"]].get(key, [])
            cols.append(bench.cell(vals))
            if vals:
                medians[p["name"]] = statistics.median(vals)
        if not medians:
            continue
        # The page's document.visibilityState in that phase, each program's in column order.
        shown = " / ".join("/".join(sorted(set(pages.get((p["name"], key), [])))) or "-"
                           for p in programs) if key.startswith("cpu.") and key != "cpu.frame" \
            else ""
        rows.append([label, unit] + cols + bench.ratio_cells(programs, medians) +
                    [shown, target_cell(key, unit, medians)])
    bench.print_rows(head, rows)


def main():
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--chromium")
    ap.add_argument("--also", action="append", default=[], metavar="NAME=PATH")
    ap.add_argument("--also-env", action="append", default=[], metavar="NAME=VAR=VALUE",
                    help="an environment variable for one of the --also programs")
    ap.add_argument("--skip", action="append", default=[], metavar="NAME")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--work", required=True)
    ap.add_argument("--keep-logs", action="store_true")
    args = ap.parse_args()

    args.skip = [n for n in args.skip if n != "ours"]
    args.floor_defaults = False
    args.no_a11y_bus = False
    programs = bench.programs_for(args)
    for spec in args.also_env:
        name, _, assignment = spec.partition("=")
        var, _, value = assignment.partition("=")
        for p in programs:
            if p["name"] == name:
                p.setdefault("env", {})[var] = value
    os.makedirs(args.work, exist_ok=True)
    reports = os.path.join(args.work, "reports.jsonl")
    open(reports, "w").close()
    logs = os.path.join(args.work, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    ready = os.path.join(args.work, "server.ready")
    if os.path.exists(ready):
        os.unlink(ready)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--port",
                               str(bench.PORT), "--cert", args.cert, "--key", args.key,
                               "--reports", reports, "--ready", ready, "--page", "sustained"],
                              stdout=open(os.path.join(args.work, "server.log"), "ab"),
                              stderr=subprocess.STDOUT, start_new_session=True)
    results = {p["name"]: {} for p in programs}
    splits = {}
    threads = {}
    pages = {}
    growths = {}
    notes = []
    began = time.time()
    load_at_start = bench.loadavg()
    try:
        if not wait_for(lambda: os.path.exists(ready) or server.poll() is not None, 15) \
                or server.poll() is not None:
            raise SystemExit("the bench server did not start; see %s/server.log" % args.work)
        log("sustained mode: %d rounds, programs alternating" % args.rounds)
        for round_no in range(1, args.rounds + 1):
            for p in programs:
                label = "round %d/%d" % (round_no, args.rounds)
                try:
                    run = Run(p, reports, logs if args.keep_logs else None).execute()
                except Exception as e:  # reported; the other runs still count
                    notes.append("%s %s failed: %s" % (p["name"], label, e))
                    log("  %-9s %s: FAILED: %s" % (p["name"], label, e))
                    continue
                notes.extend("%s %s: %s" % (p["name"], label, n) for n in run.notes)
                log("  %-9s %s: %s" % (p["name"], label, ", ".join(
                    "%s=%.1f" % (k, v) for k, v in sorted(run.figures.items()))))
                for k, v in run.figures.items():
                    results[p["name"]].setdefault(k, []).append(v)
                for k, by_role in run.split.items():
                    splits.setdefault((p["name"], k), []).append(by_role)
                    threads.setdefault((p["name"], k), []).append(run.threads[k])
                    pages.setdefault((p["name"], k), []).append(run.visibility[k])
                growths.setdefault(p["name"], []).append(run.growth_split)
    finally:
        end([(server.pid, True)])

    print()
    print("Sustained cost: median [min-max] over %d rounds (programs alternating, each on a fresh "
          "home, Xvfb with openbox); CPU of the whole process tree per 10 s; ratio = our median / "
          "its median" % args.rounds)
    print()
    print_table(programs, results, pages)
    print()
    print("CPU per 10 s by process (median over the rounds), with the page's visibilityState:")
    for (name, key), samples in splits.items():
        roles = sorted({r for s in samples for r in s})
        parts = []
        for r in roles:
            ms = statistics.median(s.get(r, 0.0) for s in samples)
            if ms >= 5:
                parts.append("%s %.0f" % (r, ms * 10.0 / WINDOW))
        print("  %-9s %-10s page %-8s %s" % (name, key[4:], "/".join(pages[(name, key)]),
                                                ", ".join(parts)))
    print("While nothing is drawn, CPU per 10 s and wake-ups per second by thread (median over "
          "the rounds; threads of 0.5 ms and more):")
    for (name, key), samples in threads.items():
        if key not in QUIET_PHASES:
            continue
        parts = []
        for t in sorted({t for s in samples for t in s}):
            ms = statistics.median(s.get(t, (0.0, 0))[0] for s in samples) * 10.0 / WINDOW
            wakes = statistics.median(s.get(t, (0.0, 0))[1] for s in samples) / WINDOW
            if ms >= 0.5:
                parts.append((ms, "%s %.1f ms %.1f/s" % (t, ms, wakes)))
        print("  %-9s %-10s %s" % (name, key[4:], ", ".join(
            text for _, text in sorted(parts, reverse=True)) or "none"))
    print("PSS growth over navigations 100 -> 200 by process, MiB (median over the rounds):")
    for name, samples in growths.items():
        roles = sorted({r for s in samples for r in s})
        print("  %-9s %s" % (name, ", ".join(
            "%s %+.1f" % (r, statistics.median(s.get(r, 0.0) for s in samples)) for r in roles)))
    for n in notes:
        print("note:", n)
    print("Total bench time: %.0f s; load average at start %s, at end %s (%d cores)" % (
        time.time() - began, load_at_start, bench.loadavg(), os.cpu_count()))


if __name__ == "__main__":
    main()
