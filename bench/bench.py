#!/usr/bin/python3
"""Runs the application, the floor program and Chromium's app mode in turn, run by run, and
prints one table.

Every program starts twice a round: cold, on a fresh home (so a fresh web profile), then warm,
on the same home. Every start gets its own Xvfb and its own session bus with a recording
notification service. The HTTPS bench server serves the same calendar page to every program;
the page reports what it measures back to that server. Called by run.sh, which builds everything
first; see README.md in this folder."""
import argparse
import base64
import ctypes
import hashlib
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
from server import CELL_RGB, PAGE_RGB  # noqa: E402
from harness import (memory_kib, process_tree, processes, start_session_bus,  # noqa: E402
                     start_xvfb)

PORT = 48641
ORIGIN = "https://localhost:%d" % PORT
CALENDAR = ORIGIN + "/calendarapp/"
NOTIFICATIONS = 20
SETTLE_AFTER_LOAD = 3.0
# The page has stopped drawing well before this (its sync is over): the memory a program keeps at
# rest. Taken on warm starts only, which end after their memory figures.
REST_AFTER_LOAD = 6.0
POLL = 0.002
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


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

def control(what, data=b""):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    req = urllib.request.Request(ORIGIN + "/bench/control/" + what, data=data, method="POST")
    urllib.request.urlopen(req, context=ctx, timeout=10).read()


def control_body(what, value):
    """Hands the server a control message with a JSON body."""
    control(what, json.dumps(value).encode())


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


def free_display():
    """A display number far above the ones other X servers on the machine pick for themselves
    (they count up from 0): a sandboxed web process reaches the X server through its socket
    file, which another server started on the same number would replace."""
    for n in range(400, 1000):
        if not os.path.exists("/tmp/.X%d-lock" % n) and \
                not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return ":%d" % n
    raise RuntimeError("no free X display number")


def home_environment(home):
    """The environment of a program run on the fresh home `home`: its XDG folders made there,
    nothing of the caller's but PATH, no accessibility bridge of the toolkit's own."""
    for sub in ("", ".cache", ".config", ".local/share", "runtime"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    return {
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


def start_session(env, log_file, started, a11y_bus=True):
    """An Xvfb and a session bus of their own for `env` (DISPLAY and DBUS_SESSION_BUS_ADDRESS set
    in it), each put on `started` as soon as it runs: (the Xvfb's pid, whether the accessibility
    bus answered, or None when not asked)."""
    # -br: a black root, so that the first frame shows as the centre pixel changing.
    xvfb, env["DISPLAY"] = start_xvfb(log_file("xvfb"), ["-br", free_display()])
    started.append((xvfb.pid, True))
    bus, env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(env, log_file("dbus"))
    started.append((bus.pid, True))
    a11y = None
    if a11y_bus:
        # As in a desktop session, the accessibility bus runs before the program does: the
        # engine asks for it when it starts a web process, and would otherwise wait for it to be
        # started on the spot.
        asked = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                                "--object-path", "/org/a11y/bus", "--method",
                                "org.a11y.Bus.GetAddress"], env=env, timeout=15,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        a11y = asked.returncode == 0
    return xvfb.pid, a11y


# --- one run ------------------------------------------------------------------------------------

def cpu_ms(pid):
    """User and system CPU time of one process (all its threads, live and ended), in ms."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / CLOCK_TICKS
    except (OSError, IndexError, ValueError):
        return None


def cpu_of_tree(pid):
    """{pid: (name, CPU ms)} over the program's process tree."""
    out = {}
    for p, comm in process_tree(pid):
        ms = cpu_ms(p)
        if ms is not None:
            out[p] = (comm, ms)
    return out


class Run:
    """One start of one program. A cold run makes a fresh home (so a fresh web profile); the warm
    run after it starts the same program on that home again. Each run has its own Xvfb and
    session bus either way."""

    def __init__(self, program, reports_file, keep_dir, home, full=True):
        self.program = program
        self.reports_file = reports_file
        self.keep_dir = keep_dir
        self.dir = tempfile.mkdtemp(prefix="veloran-bench-%s-%s-" % (
            program["name"], "cold" if full else "warm"))
        self.home = home
        self.full = full    # the bridge and notification part after the start-up figures
        self.started = []   # (pid, is_group) of what this run started, in order
        self.figures = {}
        self.notes = []
        self.tree = []

    def log_file(self, name):
        return open(os.path.join(self.dir, name + ".log"), "ab")

    def environment(self):
        env = home_environment(self.home)
        _, a11y = start_session(env, self.log_file, self.started,
                                self.program.get("a11y_bus", True))
        if a11y is False:
            self.notes.append("no accessibility bus (at-spi2-core is not installed)")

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

    def report(self, event):
        for r in read_lines(self.reports_file, self.seen):
            if r["data"].get("event") == event:
                return r
        return None

    def _execute(self):
        env = self.environment()
        env.update(self.program.get("env", {}))
        foreign = foreign_engine_processes()
        if foreign:
            self.notes.append("engine processes of other programs were running, so its PSS is "
                              "too low: " + ", ".join(foreign[:6]))
        control("reset")
        self.seen = len(read_lines(self.reports_file))
        argv = self.program["argv"](self.home)
        screen = Screen(env["DISPLAY"])
        try:
            started = self.exec_time = time.time()
            app = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                   stdout=self.log_file("program"),
                                   stderr=self.log_file("program.err"), start_new_session=True)
            self.started.append((app.pid, True))
            self.app = app
            mapped = frame = drawn = content = None
            geometry = None
            load = cpu_at_load = None
            reports_size = -1
            deadline = started + 40
            # The screen until the page is on it, the reports until the page's load: whichever
            # comes last ends the loop. The CPU count starts as soon as the load report is seen.
            while time.time() < deadline and app.poll() is None and \
                    (content is None or load is None):
                now = time.time()
                if content is None:
                    if geometry is None:
                        geometry = screen.window()
                        if geometry is not None:
                            mapped = now
                    if geometry is not None:
                        gx, gy, gw, gh = geometry
                        rgb = screen.pixel(gx + gw // 2, gy + gh // 2)
                        if rgb is not None and rgb != (0, 0, 0) and frame is None:
                            frame = now
                            self.frame_rgb = rgb
                        if rgb in (PAGE_RGB, CELL_RGB) and drawn is None:
                            drawn = now
                        if rgb == CELL_RGB:
                            content = now
                if load is None:
                    size = os.path.getsize(self.reports_file)
                    if size != reports_size:
                        reports_size = size
                        load = self.report("load")
                        if load is not None:
                            cpu_at_load = cpu_of_tree(app.pid)
                            load_seen = time.time()
                time.sleep(POLL)
        finally:
            screen.close()
        if app.poll() is not None:
            raise RuntimeError("the program ended early (status %s)" % app.returncode)
        if load is None:
            raise RuntimeError("no load report from the page")
        for key, at in (("mapped", mapped), ("frame", frame), ("drawn", drawn),
                        ("content", content)):
            if at:
                self.figures["startup." + key] = (at - started) * 1000
        self.figures["startup.load"] = (load["t"] - started) * 1000
        request = self.report("request")
        if request is not None:
            self.figures["startup.request"] = (request["t"] - started) * 1000
        self.bridge_api = load["data"].get("bridge")

        # Memory and CPU, with the page loaded and left alone for a while.
        time.sleep(max(0.0, load_seen + SETTLE_AFTER_LOAD - time.time()))
        cpu_after = cpu_of_tree(app.pid)
        self.figures["cpu.after"] = sum(
            ms - cpu_at_load.get(pid, (None, 0.0))[1] for pid, (_, ms) in cpu_after.items())
        self.figures["cpu.total"] = sum(ms for _, ms in cpu_after.values())
        self.tree = [(pid, comm, memory_kib(pid), ms - cpu_at_load.get(pid, (None, 0.0))[1])
                     for pid, (comm, ms) in cpu_after.items()]
        self.figures["memory.pss"] = sum(t[2][0] for t in self.tree) / 1024.0
        self.figures["memory.dirty"] = sum(t[2][1] for t in self.tree) / 1024.0
        if self.keep_dir:
            # Where the memory is, mapping by mapping, for the kept logs.
            for pid, comm, _, _ in self.tree:
                try:
                    with open("/proc/%d/smaps" % pid) as f, \
                            self.log_file("smaps-%s-%d" % (comm.replace("/", "_"), pid)) as out:
                        out.write(f.read().encode())
                except OSError:
                    pass
        if not self.full:
            time.sleep(max(0.0, load_seen + REST_AFTER_LOAD - time.time()))
            self.figures["memory.rest"] = sum(
                memory_kib(pid)[0] for pid, _ in process_tree(app.pid)) / 1024.0
            return

        control("go")
        done = wait_for(lambda: self.report("done") or app.poll() is not None, 180, 0.05)
        if app.poll() is not None:
            raise RuntimeError("the program ended on the bridge page (status %s)" % app.returncode)
        if done is None:
            raise RuntimeError("the page did not finish")
        bridge = self.report("bridge")["data"]["result"]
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
            shutil.copytree(self.dir, dest, dirs_exist_ok=True)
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
    ("startup.request", "start-up: exec -> first request for the page", "ms"),
    ("startup.mapped", "start-up: exec -> window viewable", "ms"),
    ("startup.frame", "start-up: exec -> first frame (window centre drawn)", "ms"),
    ("startup.drawn", "start-up: exec -> window drawn in the page's background", "ms"),
    ("startup.content", "start-up: exec -> page on screen (centre = day cell)", "ms"),
    ("memory.pss", "memory: PSS of the process tree, load + 3 s", "MiB"),
    ("memory.dirty", "memory: private dirty of the process tree, load + 3 s", "MiB"),
    ("cpu.after", "CPU: process tree, the 3 s after 'load'", "ms"),
    ("cpu.total", "CPU: process tree, exec -> load + 3 s", "ms"),
    ("warm.startup.load", "warm start: exec -> page 'load'", "ms"),
    ("warm.startup.request", "warm start: exec -> first request for the page", "ms"),
    ("warm.startup.mapped", "warm start: exec -> window viewable", "ms"),
    ("warm.startup.drawn", "warm start: exec -> window drawn in the page's background", "ms"),
    ("warm.startup.content", "warm start: exec -> page on screen", "ms"),
    ("warm.memory.pss", "warm start: PSS of the process tree, load + 3 s", "MiB"),
    ("warm.memory.dirty", "warm start: private dirty of the process tree", "MiB"),
    ("warm.memory.rest", "warm start: PSS of the process tree at rest, load + 6 s", "MiB"),
    ("warm.cpu.after", "warm start: CPU, the 3 s after 'load'", "ms"),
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

# What our median should be: at most LIMIT times the median of the named program, or at most
# LIMIT in the row's unit when no program is named.
TARGETS = {
    "startup.load": [("chromium", 0.8)],
    "warm.startup.load": [("chromium", 0.7)],
    "startup.drawn": [(None, 150.0)],
    "memory.pss": [("chromium", 0.5), ("floor-sw", 0.9)],
    "cpu.after": [("chromium", 3.0)],
    # The mean, since the page clock's 20 us steps leave the medians only a few values to take.
    "bridge.mean": [("floor-sw", 1.2)],
}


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


def target_cell(key, unit, medians):
    ours = medians.get("ours")
    out = []
    for against, limit in TARGETS.get(key, []):
        if against is None:
            got, want = (ours, "<= %s %s" % (fmt(limit), unit)) if ours is not None else (None, "")
            met = got is not None and got <= limit
            shown = "%s %s" % (fmt(got), unit) if got is not None else "n/a"
        else:
            other = medians.get(against)
            if other is None:
                continue  # that program is not in this bench
            got = ours / other if ours is not None and other else None
            want = "<= %.2fx %s" % (limit, against)
            met = got is not None and got <= limit
            shown = "%.2fx" % got if got is not None else "n/a"
        out.append("%s: %s %s" % (want, shown, "met" if met else "MISSED"))
    return "; ".join(out)


def ratio_cells(programs, medians):
    """Our median over each other program's, in column order."""
    m = medians.get("ours")
    return ["%.2fx" % (m / medians[p["name"]]) if m is not None and medians.get(p["name"]) else
            "n/a" for p in programs[1:]]


def print_rows(head, rows):
    """A Markdown table of `head` and `rows`, each column as wide as its widest cell."""
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def print_table(programs, results):
    others = programs[1:]
    head = ["figure", "unit"] + [p["title"] for p in programs] + \
        ["ours/" + p["short"] for p in others] + ["target: ours vs it"]
    rows = []
    for key, label, unit in ROWS:
        cols = []
        medians = {}
        for p in programs:
            vals = results[p["name"]].get(key, [])
            if key.startswith("native.") and unit in UNIT_SCALE:
                vals = [v * UNIT_SCALE[unit] for v in vals]
            cols.append(cell(vals))
            if vals:
                medians[p["name"]] = statistics.median(vals)
        if not medians:
            continue
        rows.append([label, unit] + cols + ratio_cells(programs, medians) +
                    [target_cell(key, unit, medians)])
    print_rows(head, rows)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def spki_hash(cert):
    """The base64 SHA-256 of the certificate's public key, as Chromium names a key it trusts."""
    pub = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], check=True,
                         capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=pub,
                         check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def chromium_program(binary, cert):
    """Chromium's app mode, as a user would start it instead of this application: its own
    window on the calendar, software rendering (the machine has no GPU), a profile in the run's
    home (fresh for a cold run, the cold run's for the warm one), the bench certificate trusted
    by its key, and none of the background traffic this machine's closed network refuses."""
    spki = spki_hash(cert)

    def argv(home):
        flags = [binary, "--app=" + CALENDAR,
                 "--user-data-dir=" + os.path.join(home, ".config", "chromium-bench"),
                 "--window-size=1120,780", "--disable-gpu", "--no-first-run",
                 "--no-default-browser-check", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--ignore-certificate-errors-spki-list=" + spki]
        # Chromium refuses to start as root with its sandbox; users are not root.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        return flags
    return {"name": "chromium", "title": "Chromium --app", "short": "chromium", "argv": argv}


def programs_for(args):
    programs = [{"name": "ours", "title": "ours", "short": "", "argv": lambda home: [args.app]}]
    for spec in args.also:
        name, _, path = spec.partition("=")
        programs.append({"name": name, "title": name, "short": name,
                         "argv": lambda home, path=path: [path]})
    programs.append({"name": "floor-sw", "title": "floor (GPU-less path)", "short": "floor-sw",
                     "argv": lambda home: [args.floor, CALENDAR, args.cert, "--software"]})
    if args.floor_defaults:
        programs.append({"name": "floor", "title": "floor (defaults)", "short": "floor",
                         "argv": lambda home: [args.floor, CALENDAR, args.cert]})
    if args.chromium:
        programs.append(chromium_program(args.chromium, args.cert))
    for p in programs:
        p["a11y_bus"] = not args.no_a11y_bus
    return [p for p in programs if p["name"] not in args.skip]


# Engine processes of other programs share their libraries' pages with the measured ones, and
# PSS divides shared pages among all their users: with them about, every PSS figure comes out low.
ENGINE_COMMS = ("WebKitWebProces", "WebKitNetworkPr", "WebKitGPUProces", "chromium")


def foreign_engine_processes():
    return ["%d (%s)" % (pid, comm) for pid, _, comm in processes() if comm in ENGINE_COMMS]


def main():
    # Ended from outside (a timeout, a terminal closed), the bench still ends what it started: a
    # program left running would share its pages with the next bench's and halve their PSS.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--bridge-so", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--floor-defaults", action="store_true",
                    help="also the floor on the toolkit's own rendering choices")
    ap.add_argument("--chromium", help="the Chromium executable for the app-mode column")
    ap.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                    help="another build of the application, measured beside ours")
    ap.add_argument("--skip", action="append", default=[], metavar="NAME",
                    help="leave out a program (ours stays)")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--deb")
    ap.add_argument("--native-json")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--work", required=True, help="folder for the server's records and logs")
    ap.add_argument("--keep-logs", action="store_true")
    ap.add_argument("--no-a11y-bus", action="store_true",
                    help="start no accessibility bus before each program")
    args = ap.parse_args()

    args.skip = [n for n in args.skip if n != "ours"]
    programs = programs_for(args)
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
        log("page script: %d KB; %d runs of each program, cold then warm, alternating, after "
            "one warm-up round" % (script_bytes // 1024, args.runs))
        for round_no in range(args.runs + 1):
            label = "warm-up" if round_no == 0 else "run %d/%d" % (round_no, args.runs)
            for p in programs:
                profile = tempfile.mkdtemp(prefix="veloran-bench-home-")
                try:
                    for kind, prefix in (("cold", ""), ("warm", "warm.")):
                        try:
                            run = Run(p, reports, logs if args.keep_logs else None, profile,
                                      full=kind == "cold").execute()
                        except Exception as e:  # reported; the other runs still count
                            notes.append("%s %s %s failed: %s" % (p["name"], label, kind, e))
                            log("  %-9s %s %s: FAILED: %s" % (p["name"], label, kind, e))
                            break
                        notes.extend("%s %s %s: %s" % (p["name"], label, kind, n)
                                     for n in run.notes)
                        if getattr(run, "clock_step", None):
                            clock_steps.add(round(run.clock_step * 1000, 3))
                        log("  %-9s %s %s: %s; first frame #%s" % (
                            p["name"], label, kind, ", ".join(
                                "%s=%.1f" % (k, v) for k, v in sorted(run.figures.items())),
                            "%02x%02x%02x" % getattr(run, "frame_rgb", (0, 0, 0))))
                        if round_no == 0:
                            continue
                        for k, v in run.figures.items():
                            results[p["name"]].setdefault(prefix + k, []).append(v)
                        trees.setdefault((p["name"], kind), run.tree)
                finally:
                    shutil.rmtree(profile, ignore_errors=True)
    finally:
        end([(server.pid, True)])

    for k, v in native_figures(args.native_json).items():
        results["ours"][k] = v
    ours, floor = size_figures(args.app, args.bridge_so, args.floor, args.deb)
    for k, v in ours.items():
        results["ours"][k] = [v]
    for p in programs:
        if p["name"].startswith("floor"):
            for k, v in floor.items():
                results[p["name"]][k] = [v]

    print()
    print("Veloran Calendar vs. the engine's floor and Chromium's app mode: median [min-max] over "
          "%d runs each (alternating; each a cold start on a fresh profile, then a warm start on "
          "the same profile; Xvfb); ratio = our median / its median" % args.runs)
    print()
    print_table(programs, results)
    print()
    print("Process trees at load + 3 s (first counted run): PSS / CPU in the 3 s after 'load':")
    for (name, kind), tree in trees.items():
        print("  %-9s %s: %s" % (name, kind, ", ".join(
            "%s %.1f MiB / %.0f ms" % (c, k[0] / 1024.0, ms) for _, c, k, ms in tree)))
    if clock_steps:
        print("Page clock step (performance.now): %s us" % ", ".join(
            str(s) for s in sorted(clock_steps)))
    for n in notes:
        print("note:", n)
    print("Total bench time: %.0f s; load average at start %s, at end %s (%d cores)" % (
        time.time() - began, load_at_start, loadavg(), os.cpu_count()))


if __name__ == "__main__":
    main()
