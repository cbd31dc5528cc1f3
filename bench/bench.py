#!/usr/bin/python3
"""Runs the application and the floor program in turn, run by run, and prints one table.

Every run gets its own Xvfb, its own session bus with a recording notification service, and a
fresh home (so a cold web profile). The HTTPS bench server serves the same calendar page to
every program; the page reports what it measures back to that server. Called by run.sh, which
builds everything first; see README.md in this folder."""
import argparse
import ctypes
import glob
import json
import os
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
# The tests' recording notification service, which stamps each Notify with its arrival time.
E2E = os.path.join(HERE, "..", "tests", "e2e")
RECORDER = os.path.join(E2E, "notification_server.py")
sys.path.insert(0, HERE)
sys.path.insert(1, E2E)
from server import CELL_RGB  # noqa: E402
from harness import start_session_bus, start_xvfb  # noqa: E402

PORT = 48641
ORIGIN = "https://localhost:%d" % PORT
CALENDAR = ORIGIN + "/calendarapp/"
NOTIFICATIONS = 20
SETTLE_BEFORE_MEMORY = 3.0
POLL = 0.002


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# --- the X display, read straight through Xlib ------------------------------------------------

class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2
Z_PIXMAP = 2
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Screen:
    """Finds the program's top-level window and reads single screen pixels."""

    def __init__(self, display):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        # A window that goes away between two requests is no reason to end the driver.
        self._handler = _ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def window(self):
        """(x, y, width, height) of the first viewable top-level window of a real size."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(n)):
            return None
        found = None
        try:
            for i in range(n.value):
                a = XWindowAttributes()
                if not self.x.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(a)):
                    continue
                if a.map_state == IS_VIEWABLE and a.width >= 200 and a.height >= 200:
                    found = (a.x, a.y, a.width, a.height)
        finally:
            if children:
                self.x.XFree(children)
        return found

    def pixel(self, px, py):
        image = self.x.XGetImage(self.dpy, self.root, px, py, 1, 1, 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            return None
        data = ctypes.c_void_p.from_address(image + 16).value  # XImage.data
        b, g, r = ctypes.string_at(data, 3)
        self.x.XFree(data)
        self.x.XFree(image)
        return (r, g, b)


# --- processes ----------------------------------------------------------------------------------

def process_tree(pid):
    """pid and all its descendants, with their names."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/comm" % entry) as f:
                comm = f.read().strip()
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append((int(entry), comm))
    found, todo = [(pid, "main")], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def end(pids_or_groups):
    """Ends processes this driver started: (pid, is_group) pairs, TERM first, then KILL."""
    for pid, group in pids_or_groups:
        try:
            (os.killpg if group else os.kill)(pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass
    deadline = time.time() + 5
    for pid, group in pids_or_groups:
        while time.time() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    break
            except ChildProcessError:
                pass
            time.sleep(0.02)
        else:
            try:
                (os.killpg if group else os.kill)(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


# --- the bench server ---------------------------------------------------------------------------

def control(what):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    req = urllib.request.Request(ORIGIN + "/bench/control/" + what, data=b"", method="POST")
    urllib.request.urlopen(req, context=ctx, timeout=10).read()


def read_lines(path, start=0):
    try:
        with open(path, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []
    return lines[start:]


def wait_for(predicate, timeout, step=0.01):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


# --- one run ------------------------------------------------------------------------------------

class Run:
    def __init__(self, program, reports_file, keep_dir):
        self.program = program
        self.reports_file = reports_file
        self.keep_dir = keep_dir
        self.dir = tempfile.mkdtemp(prefix="veloran-bench-")
        self.started = []   # (pid, is_group) of what this run started, in order
        self.figures = {}
        self.notes = []

    def log_file(self, name):
        return open(os.path.join(self.dir, name + ".log"), "ab")

    def environment(self):
        home = os.path.join(self.dir, "home")
        for sub in ("", ".cache", ".config", ".local/share", "runtime"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "runtime"), 0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "LANG": "C.UTF-8",
            "GTK_A11Y": "none",
            "NO_AT_BRIDGE": "1",
        }
        # -br: a black root, so that the first frame shows as the centre pixel changing.
        xvfb, env["DISPLAY"] = start_xvfb(self.log_file("xvfb"), ["-br"])
        self.started.append((xvfb.pid, True))
        bus, env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(env, self.log_file("dbus"))
        self.started.append((bus.pid, True))

        self.notify_file = os.path.join(self.dir, "notifications.jsonl")
        ready = os.path.join(self.dir, "notifications.ready")
        rec = subprocess.Popen(["/usr/bin/python3", RECORDER,
                                self.notify_file, ready], env=env,
                               stdout=self.log_file("notifications"), stderr=subprocess.STDOUT,
                               start_new_session=True)
        self.started.append((rec.pid, True))
        if not wait_for(lambda: os.path.exists(ready) or rec.poll() is not None, 15) \
                or rec.poll() is not None:
            raise RuntimeError("the notification service did not start")
        return env

    def execute(self):
        try:
            self._execute()
        finally:
            self.close()
        return self

    def _execute(self):
        env = self.environment()
        env.update(self.program.get("env", {}))
        control("reset")
        seen = len(read_lines(self.reports_file))
        screen = Screen(env["DISPLAY"])
        try:
            started = time.time()
            app = subprocess.Popen(self.program["argv"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=self.log_file("program"),
                                   stderr=self.log_file("program.err"), start_new_session=True)
            self.started.append((app.pid, True))
            self.app = app
            mapped = frame = content = None
            geometry = None
            deadline = started + 40
            while time.time() < deadline and content is None and app.poll() is None:
                now = time.time()
                if geometry is None:
                    geometry = screen.window()
                    if geometry is not None:
                        mapped = now
                if geometry is not None:
                    gx, gy, gw, gh = geometry
                    rgb = screen.pixel(gx + gw // 2, gy + gh // 2)
                    if rgb is not None and rgb != (0, 0, 0) and frame is None:
                        frame = now
                    if rgb == CELL_RGB:
                        content = now
                time.sleep(POLL)
        finally:
            screen.close()
        if app.poll() is not None:
            raise RuntimeError("the program ended early (status %s)" % app.returncode)
        if mapped:
            self.figures["startup.mapped"] = (mapped - started) * 1000
        if frame:
            self.figures["startup.frame"] = (frame - started) * 1000
        if content:
            self.figures["startup.content"] = (content - started) * 1000

        def report(event):
            for r in read_lines(self.reports_file, seen):
                if r["data"].get("event") == event:
                    return r
            return None

        load = wait_for(lambda: report("load"), 40)
        if load is None:
            raise RuntimeError("no load report from the page")
        self.figures["startup.load"] = (load["t"] - started) * 1000
        self.bridge_api = load["data"].get("bridge")

        # Memory, with the page loaded and idle for a while.
        time.sleep(max(0.0, load["t"] + SETTLE_BEFORE_MEMORY - time.time()))
        tree = process_tree(app.pid)
        self.tree = [(pid, comm, pss_kib(pid)) for pid, comm in tree]
        self.figures["memory.pss"] = sum(p for _, _, p in self.tree) / 1024.0

        control("go")
        done = wait_for(lambda: report("done"), 180, 0.05)
        if done is None:
            raise RuntimeError("the page did not finish")
        bridge = report("bridge")["data"]["result"]
        if bridge.get("api"):
            self.figures["bridge.median"] = bridge["median"] * 1000
            self.figures["bridge.p99"] = bridge["p99"] * 1000
            self.figures["bridge.mean"] = bridge["mean"] * 1000
            self.figures["bridge.burst"] = statistics.median(bridge["burst"])
            self.clock_step = bridge.get("clockStep")
            if not bridge.get("isolated"):
                self.notes.append("the bridge page was not cross-origin isolated")
            if bridge.get("first") != "0.1.0":
                self.notes.append("bridge answered %r" % bridge.get("first"))
        sent = done["data"].get("notifications", 0)
        if sent:
            got = wait_for(lambda: len(read_lines(self.notify_file)) >= sent and
                           read_lines(self.notify_file), 15)
            got = got or read_lines(self.notify_file)
            latencies = []
            for n in got:
                try:
                    body = json.loads(n["body"])
                except (ValueError, TypeError):
                    continue
                latencies.append((body["i"], (n["t"] - body["t"] / 1000.0) * 1000))
            latencies.sort()
            if len(latencies) < sent:
                self.notes.append("%d of %d notifications arrived" % (len(latencies), sent))
            if latencies:
                self.figures["notify.first"] = latencies[0][1]
                self.figures["notify.median"] = statistics.median(v for _, v in latencies)

    def close(self):
        pids = list(self.started)
        app = getattr(self, "app", None)
        if app is not None:
            # The program first, with whatever it spawned (web processes inside bwrap, proxies).
            tree = [(p, False) for p, _ in process_tree(app.pid)[1:]]
            end([(app.pid, True)] + tree)
            pids = [p for p in pids if p[0] != app.pid]
        end(list(reversed(pids)))
        if self.keep_dir:
            dest = os.path.join(self.keep_dir, os.path.basename(self.dir))
            shutil.copytree(self.dir, dest, ignore=shutil.ignore_patterns("home"),
                            dirs_exist_ok=True)
        shutil.rmtree(self.dir, ignore_errors=True)


# --- native and size figures --------------------------------------------------------------------

def native_figures(path):
    if not path or not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    out = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration":
            continue
        ns = b["real_time"] * scale[b.get("time_unit", "ns")]
        out.setdefault("native." + b["run_name"], []).append(ns)
    return out


def stripped_size(path):
    with tempfile.NamedTemporaryFile() as tmp:
        subprocess.run(["strip", "-o", tmp.name, path], check=True)
        return os.path.getsize(tmp.name)


def size_figures(app, bridge, floor, deb):
    ours = {"size.exe": stripped_size(app) / 1024.0,
            "size.bridge": stripped_size(bridge) / 1024.0}
    ours["size.both"] = ours["size.exe"] + ours["size.bridge"]
    if deb:
        ours["size.deb"] = os.path.getsize(deb) / 1024.0
        installed = subprocess.run(["dpkg-deb", "-f", deb, "Installed-Size"], capture_output=True,
                                   text=True).stdout.strip()
        if installed.isdigit():
            ours["size.installed"] = float(installed)
    floor_exe = stripped_size(floor) / 1024.0
    return ours, {"size.exe": floor_exe, "size.both": floor_exe}


# --- the table ----------------------------------------------------------------------------------

ROWS = [
    ("startup.load", "start-up: exec -> page 'load' (server clock)", "ms"),
    ("startup.mapped", "start-up: exec -> window viewable", "ms"),
    ("startup.frame", "start-up: exec -> first frame (window centre drawn)", "ms"),
    ("startup.content", "start-up: exec -> page on screen (centre = day cell)", "ms"),
    ("memory.pss", "memory: PSS of the process tree, load + 3 s", "MiB"),
    ("bridge.median", "bridge: round trip, median of 10,000", "us"),
    ("bridge.p99", "bridge: round trip, p99 of 10,000", "us"),
    ("bridge.mean", "bridge: round trip, mean of 10,000", "us"),
    ("bridge.burst", "bridge: 1,000 calls in flight, total", "ms"),
    ("notify.first", "notification: first, page -> Notify on the bus", "ms"),
    ("notify.median", "notification: median of 20, page -> bus", "ms"),
    ("native.BM_PermissionAdmitted", "native: permission check, admitted", "ns"),
    ("native.BM_PermissionRefusedCommand", "native: permission check, unlisted command", "ns"),
    ("native.BM_PermissionRefusedOrigin", "native: permission check, foreign page", "ns"),
    ("native.BM_UrlPatternMatch", "native: URL pattern match (hit)", "ns"),
    ("native.BM_UrlPatternMiss", "native: URL pattern match (miss)", "ns"),
    ("native.BM_LocalAssetIndex", "native: local asset request, index.html", "us"),
    ("native.BM_LocalAssetMissing", "native: local asset request, fallback", "us"),
    ("size.exe", "size: stripped executable", "KiB"),
    ("size.bridge", "size: stripped bridge .so", "KiB"),
    ("size.both", "size: executable + bridge .so", "KiB"),
    ("size.deb", "size: .deb package", "KiB"),
    ("size.installed", "size: .deb Installed-Size", "KiB"),
]
UNIT_SCALE = {"us": 1e-3}  # native figures arrive in ns


def fmt(v):
    if v is None:
        return "n/a"
    if abs(v) >= 1000:
        return "%.0f" % v
    if abs(v) >= 100:
        return "%.1f" % v
    if abs(v) >= 10:
        return "%.2f" % v
    return "%.3f" % v


def cell(values):
    if not values:
        return "n/a"
    if len(values) == 1:
        return fmt(values[0])
    return "%s [%s-%s]" % (fmt(statistics.median(values)), fmt(min(values)), fmt(max(values)))


def print_table(programs, results):
    head = ["figure", "unit"] + [p["title"] for p in programs] + \
        ["ours/" + p["short"] for p in programs[1:]]
    rows = []
    for key, label, unit in ROWS:
        cols = []
        meds = []
        for p in programs:
            vals = results[p["name"]].get(key, [])
            if key.startswith("native.") and unit in UNIT_SCALE:
                vals = [v * UNIT_SCALE[unit] for v in vals]
            cols.append(cell(vals))
            meds.append(statistics.median(vals) if vals else None)
        if all(c == "n/a" for c in cols):
            continue
        ratios = []
        for m in meds[1:]:
            ratios.append("%.2fx" % (meds[0] / m) if meds[0] is not None and m else "n/a")
        rows.append([label, unit] + cols + ratios)
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--bridge-so", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--deb")
    ap.add_argument("--native-json")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--work", required=True, help="folder for the server's records and logs")
    ap.add_argument("--keep-logs", action="store_true")
    args = ap.parse_args()

    programs = [
        {"name": "ours", "title": "ours", "short": "", "argv": [args.app]},
        {"name": "floor", "title": "floor (defaults)", "short": "floor",
         "argv": [args.floor, CALENDAR, args.cert]},
        {"name": "floor-sw", "title": "floor (GPU-less path)", "short": "floor-sw",
         "argv": [args.floor, CALENDAR, args.cert, "--software"]},
    ]
    os.makedirs(args.work, exist_ok=True)
    reports = os.path.join(args.work, "reports.jsonl")
    open(reports, "w").close()
    logs = os.path.join(args.work, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    ready = os.path.join(args.work, "server.ready")
    if os.path.exists(ready):
        os.unlink(ready)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--port",
                               str(PORT), "--cert", args.cert, "--key", args.key, "--reports",
                               reports, "--ready", ready],
                              stdout=open(os.path.join(args.work, "server.log"), "ab"),
                              stderr=subprocess.STDOUT, start_new_session=True)
    results = {p["name"]: {} for p in programs}
    trees = {}
    notes = []
    clock_steps = set()
    began = time.time()
    load_at_start = loadavg()
    try:
        if not wait_for(lambda: os.path.exists(ready) or server.poll() is not None, 15) \
                or server.poll() is not None:
            raise SystemExit("the bench server did not start; see %s/server.log" % args.work)
        with open(ready) as f:
            script_bytes = int(f.read().strip() or 0)
        log("page script: %d KB; %d runs of each program, alternating, after one warm-up round"
            % (script_bytes // 1024, args.runs))
        for round_no in range(args.runs + 1):
            for p in programs:
                label = "warm-up" if round_no == 0 else "run %d/%d" % (round_no, args.runs)
                try:
                    run = Run(p, reports, logs if args.keep_logs else None).execute()
                except Exception as e:  # one failed run is reported, the others still count
                    notes.append("%s %s failed: %s" % (p["name"], label, e))
                    log("  %-9s %s: FAILED: %s" % (p["name"], label, e))
                    continue
                notes.extend("%s %s: %s" % (p["name"], label, n) for n in run.notes)
                if getattr(run, "clock_step", None):
                    clock_steps.add(round(run.clock_step * 1000, 3))
                log("  %-9s %s: %s" % (p["name"], label, ", ".join(
                    "%s=%.1f" % (k, v) for k, v in sorted(run.figures.items()))))
                if round_no == 0:
                    continue
                for k, v in run.figures.items():
                    results[p["name"]].setdefault(k, []).append(v)
                trees.setdefault(p["name"], run.tree)
    finally:
        end([(server.pid, True)])

    for k, v in native_figures(args.native_json).items():
        results["ours"][k] = v
    ours, floor = size_figures(args.app, args.bridge_so, args.floor, args.deb)
    for k, v in ours.items():
        results["ours"][k] = [v]
    for k, v in floor.items():
        results["floor"][k] = [v]
        results["floor-sw"][k] = [v]

    print()
    print("Veloran Calendar vs. the engine's floor: median [min-max] over %d runs each "
          "(alternating, cold profile, Xvfb); ratio = our median / floor median" % args.runs)
    print()
    print_table(programs, results)
    print()
    print("Process trees at the memory sample (first counted run):")
    for name, tree in trees.items():
        print("  %-9s %s" % (name, ", ".join("%s %.1f MiB" % (c, k / 1024.0)
                                             for _, c, k in tree)))
    if clock_steps:
        print("Page clock step (performance.now): %s us" % ", ".join(
            str(s) for s in sorted(clock_steps)))
    for n in notes:
        print("note:", n)
    print("Total bench time: %.0f s; load average at start %s, at end %s (%d cores)" % (
        time.time() - began, load_at_start, loadavg(), os.cpu_count()))


if __name__ == "__main__":
    main()
