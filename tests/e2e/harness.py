"""What every end-to-end test needs: a display (Xvfb, or a headless Weston for the Wayland runs),
a private session bus, the HTTPS workspace server and a fresh home, all started for the test and
ended after it."""
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DESCRIPTIONS = os.path.join(HERE, "..", "..", "description")
# The address each variant opens under the workspace origin.
VARIANT_PATHS = {"calendar": "/calendarapp/", "chat": "/chatapp/", "workspace": "/"}
DISPLAYS = ("x11", "wayland")
# What a test build prints once GTK has opened its display, per display kind.
GDK_DISPLAYS = {"x11": "GdkX11Display", "wayland": "GdkWaylandDisplay"}
WAYLAND_SOCKET = "veloran-e2e"


class Failure(AssertionError):
    pass


class Skip(Exception):
    """The case cannot run here (it says why); CTest counts it as skipped."""


def describe(variant):
    """A variant's identifier and product name, from its description."""
    with open(os.path.join(DESCRIPTIONS, variant + ".json"), encoding="utf-8") as f:
        description = json.load(f)
    return description["identifier"], description["product_name"]


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_xvfb(stderr, extra=()):
    """An Xvfb on a display number it picks itself (told through a pipe): (process, ":N")."""
    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
         "-noreset", *extra],
        pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
    os.close(wfd)
    number = b""
    deadline = time.time() + 20
    while not number.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(rfd, 16)
        if not chunk:
            break
        number += chunk
    os.close(rfd)
    check(number.strip(), "Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def start_weston(env, directory, stderr):
    """A headless Weston of its own (no X, no input devices) on socket WAYLAND_SOCKET of
    env's XDG_RUNTIME_DIR: (process, socket name). It draws in memory with pixman so that
    screenshots work, and logs the protocol to weston.log in `directory`: the harness reads the
    windows' sizes from there, since no Wayland client can ask about another's windows."""
    config = os.path.join(directory, "weston.ini")
    with open(config, "w") as f:
        # No panel, no on-screen keyboard, no blanking: only the application on a black screen.
        f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                "background-color=0xff000000\n[input-method]\npath=\n")
    socket = os.path.join(env["XDG_RUNTIME_DIR"], WAYLAND_SOCKET)
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=1920",
         "--height=1080", "--socket=" + WAYLAND_SOCKET, "--config=" + config, "--debug",
         "--log=" + os.path.join(directory, "weston.log"), "--logger-scopes=log,proto"],
        env=env, cwd=directory, stdout=stderr, stderr=stderr, start_new_session=True)
    deadline = time.time() + 20
    while not os.path.exists(socket) and weston.poll() is None and time.time() < deadline:
        time.sleep(0.02)
    check(os.path.exists(socket), "Weston did not start")
    return weston, WAYLAND_SOCKET


# A session bus like the desktop's, but with no service folder: it starts nothing by activation,
# so only the services a case starts itself answer on it, whatever the machine has installed
# (a notification daemon of the desktop's would otherwise take the recorder's name).
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <!-- The desktop session bus's limits: without them dbus-daemon keeps the system bus's, which a
       burst of calls outruns (128 replies pending per connection, for one). -->
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
"""


def start_session_bus(env, stderr, directory=None):
    """A private session bus: (process, address). Given a `directory` (where its configuration
    is written), it starts no service by activation; without one it is the desktop's own session
    bus configuration, which starts the services installed on the machine (the bench, which
    measures a program as a desktop session starts it)."""
    if directory is None:
        config = ["--session"]
    else:
        path = os.path.join(directory, "session-bus.conf")
        with open(path, "w") as f:
            f.write(SESSION_BUS_CONFIG % env["XDG_RUNTIME_DIR"])
        config = ["--config-file=" + path]
    bus = subprocess.Popen(
        ["dbus-daemon", *config, "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE, stderr=stderr, env=env, start_new_session=True)
    address = bus.stdout.readline().decode().strip()
    check(address, "the session bus did not start")
    return bus, address


def xlib():
    """Xlib through ctypes, with the signatures of the calls the harness and the bench make (a
    connection of a client of their own, beside the application's)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_ulong]
    x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x11.XMapRaised.argtypes = x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class PlainWindow:
    """A plain grey window of another X client (a connection of its own to `display`), made at
    (x, y), width x height and mapped raised, for the window manager to manage; `before_map(id)`
    may set its properties first. `close()` destroys it."""

    def __init__(self, display, x, y, width, height, before_map=None):
        self.lib = lib = xlib()
        self.dpy = lib.XOpenDisplay(display.encode())
        check(self.dpy, "cannot open X display %s" % display)
        self.window = lib.XCreateSimpleWindow(self.dpy, lib.XDefaultRootWindow(self.dpy), x, y,
                                              width, height, 0, 0, 0x808080)
        self.id = "0x%x" % self.window
        lib.XStoreName(self.dpy, self.window, b"cover")
        lib.XSync(self.dpy, 0)
        if before_map is not None:
            before_map(self.id)
        lib.XMapRaised(self.dpy, self.window)
        lib.XSync(self.dpy, 0)

    def sync(self):
        self.lib.XSync(self.dpy, 0)

    def close(self):
        self.lib.XDestroyWindow(self.dpy, self.window)
        self.lib.XSync(self.dpy, 0)
        self.lib.XCloseDisplay(self.dpy)


def processes():
    """Every process on the machine, each as (pid, parent pid, command name)."""
    out = []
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
        out.append((int(entry), ppid, comm))
    return out


def process_tree(pid):
    """`pid` and all its descendants, each as (pid, command name); `pid` itself comes first, named
    "main"."""
    children = {}
    for child, ppid, comm in processes():
        children.setdefault(ppid, []).append((child, comm))
    found, todo = [(pid, "main")], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def process_age(pid):
    """Seconds since process `pid` started (0 when it is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            started = int(f.read().rsplit(")", 1)[1].split()[19])
        with open("/proc/uptime") as f:
            uptime = float(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0.0
    return uptime - started / os.sysconf("SC_CLK_TCK")


def memory_kib(pid):
    """(PSS, private dirty) of one process in KiB: its share of every page it maps, and the
    pages it has written that no other process maps (which, unlike PSS and unlike its clean
    private pages, other programs on the machine do not change)."""
    pss = dirty = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Private_Dirty:"):
                    dirty = int(line.split()[1])
    except OSError:
        pass
    return pss, dirty


class Env:
    def __init__(self, app, port, cert, key, scenario="none", plain_port=None,
                 notifications=False, server=True, server_cert=None, display="x11",
                 variant="calendar"):
        # `notifications`: start the recording notification service, with these options when it
        # is a tuple (see notification_server.py).
        check(display in DISPLAYS, "unknown display %r" % display)
        self.display = display
        self.app = app
        # The variant under test: its identity from its description, and its address.
        self.variant = variant
        self.identifier, self.product = describe(variant)
        self.port = port
        self.plain_port = plain_port
        self.cert = cert
        self.key = key
        self.scenario = scenario
        self.origin = "https://localhost:%d" % port
        self.calendar = self.origin + "/calendarapp/"
        self.address = self.origin + VARIANT_PATHS[variant]
        self.procs = []
        self.apps = []
        self.dir = tempfile.mkdtemp(prefix="veloran-e2e-")
        self.home = os.path.join(self.dir, "home")
        self.reports_file = os.path.join(self.dir, "reports.jsonl")
        self.urls_file = os.path.join(self.dir, "opened-urls.jsonl")
        self.notify_file = os.path.join(self.dir, "notifications.jsonl")
        self.tray_file = os.path.join(self.dir, "tray.jsonl")
        self.portal_file = os.path.join(self.dir, "portal.jsonl")
        self.with_notifications = notifications
        self.with_server = server
        self.phase_file = os.path.join(self.dir, "phase")
        self.server_cert = server_cert
        self.server = None

    # --- set-up and tear-down -------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        for sub in ("", ".cache", ".config", ".local/share", "runtime"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        open(self.reports_file, "w").close()
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "LANG": "C.UTF-8",
            "GTK_A11Y": "none",
            "NO_AT_BRIDGE": "1",
        }
        for passthrough in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if passthrough in os.environ:
                base[passthrough] = os.environ[passthrough]

        # One display only: the application must not find an X server behind a Wayland run.
        if self.display == "wayland":
            weston, base["WAYLAND_DISPLAY"] = start_weston(base, self.dir, self._log("weston"))
            self.procs.append(weston)
        else:
            xvfb, base["DISPLAY"] = start_xvfb(self._log("xvfb"))
            self.procs.append(xvfb)
        bus, base["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(base, self._log("dbus"), self.dir)
        self.procs.append(bus)
        self.env = base

        self._install_url_handler()
        if self.with_notifications:
            self.start_notification_service()

        if self.with_server:
            self.start_server()

    def start_server(self, cert=None, key=None, extra=()):
        """The workspace server; `cert` and `key` replace the certificate the build trusts."""
        ready = os.path.join(self.dir, "server.ready")
        if os.path.exists(ready):
            os.unlink(ready)
        cmd = ["python3", os.path.join(HERE, "server.py"), "--port", str(self.port), "--cert",
               cert or self.cert, "--key", key or self.key, "--reports", self.reports_file,
               "--scenario", self.scenario, "--ready", ready, "--phase", self.phase_file]
        cmd += list(extra)
        if self.plain_port:
            cmd += ["--plain-port", str(self.plain_port)]
        server = subprocess.Popen(cmd, stdout=self._log("server"), stderr=subprocess.STDOUT,
                                  start_new_session=True)
        self.procs.append(server)
        self.server = server
        self.wait(lambda: os.path.exists(ready) or server.poll() is not None, 15, "server start")
        check(server.poll() is None, "the test server did not start:\n" + self.log_text("server"))
        return server

    def stop_server(self):
        if self.server is not None and self.server.poll() is None:
            os.killpg(self.server.pid, signal.SIGTERM)
            self.server.wait(timeout=10)
        self.server = None

    def set_phase(self, text):
        """Moves a page that polls GET /phase on to its next step."""
        with open(self.phase_file + ".tmp", "w") as f:
            f.write(text)
        os.replace(self.phase_file + ".tmp", self.phase_file)

    def sanitizer_reports(self):
        out = []
        for a in self.apps:
            err = self.stderr_of(a)
            for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
                if marker in err:
                    out.append(err[err.index(marker) - 200 if err.index(marker) > 200 else 0:][:4000])
        return out

    def display_faults(self):
        """Launches that did not say they run on this case's display: every test build names
        its GDK display once open, and only a launch that found none (status 101) may not."""
        want = "display: " + GDK_DISPLAYS[self.display]
        return ["%s (%s): %s" % (a.log_name, " ".join(a.args), re.findall(r"display: \S+",
                                                                          self.stderr_of(a)))
                for a in self.apps
                if a.poll() != 101 and want not in self.stderr_of(a).splitlines()]

    def rss_kib(self, p):
        with open("/proc/%d/status" % p.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def web_processes(self, p, settled=False):
        """Pids of the web processes under application process `p`. With `settled`, only those
        that have run for a second: the engine may start a spare one at any time, and one killed
        before it has told the engine its pid takes the whole application with it (the engine
        asserts on the short read), which is not what a case about a dying page means."""
        found = [pid for pid, comm in process_tree(p.pid)[1:] if comm.startswith("WebKitWebProces")]
        return [pid for pid in found if process_age(pid) >= 1.0] if settled else found

    def pixel(self, x, y):
        """The colour of one pixel of the main window, as "#rrggbb", in window coordinates (Xvfb
        has no window manager, so there the window sits at the screen's origin)."""
        if self.display == "wayland":
            wid = self.main_window()[0]
            left, top = self._wayland_windows()[wid]["origin"]
            shots = tempfile.mkdtemp(dir=self.dir)
            self.run("weston-screenshooter", cwd=shots)
            (shot,) = os.listdir(shots)
            out = self.run("convert", os.path.join(shots, shot), "-crop",
                           "1x1+%d+%d" % (left + x, top + y), "-depth", "8", "txt:-")
            shutil.rmtree(shots)
        else:
            out = self.x("import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                         "txt:-")
        # The hex field, which named colours (white, black) have too.
        m = re.search(r"#([0-9A-Fa-f]{6})\b", out)
        return "#" + m.group(1).lower() if m else None

    def _install_url_handler(self):
        """A recording default handler for the four schemes, registered the freedesktop way."""
        apps = os.path.join(self.home, ".local/share/applications")
        os.makedirs(apps, exist_ok=True)
        schemes = ["http", "https", "mailto", "tel"]
        with open(os.path.join(apps, "veloran-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    "Exec=%s %s %s %%u\nMimeType=%s\nNoDisplay=true\n" % (
                        "/usr/bin/python3", os.path.join(HERE, "url_handler.py"), self.urls_file,
                        "".join("x-scheme-handler/%s;" % s for s in schemes)))
        with open(os.path.join(self.home, ".config/mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write("x-scheme-handler/%s=veloran-recorder.desktop\n" % s)

    def _start_recorder(self, script, record, name, options=()):
        """One of the recording desktop services on the test's bus, once it owns its name."""
        ready = os.path.join(self.dir, name + ".ready")
        if os.path.exists(ready):
            os.unlink(ready)
        p = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, script), record, ready,
                              *options], env=self.env, stdout=self._log(name),
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(p)
        self.wait(lambda: os.path.exists(ready) or p.poll() is not None, 15, "the " + name)
        check(p.poll() is None, name + ": " + self.log_text(name))
        return p

    def start_notification_service(self, options=None):
        if options is None:
            options = self.with_notifications if isinstance(self.with_notifications, tuple) else ()
        self.notification_service = self._start_recorder(
            "notification_server.py", self.notify_file, "notifications", options)
        return self.notification_service

    def stop_notification_service(self):
        p = self.notification_service
        os.killpg(p.pid, signal.SIGTERM)
        p.wait(timeout=10)

    def start_accessibility_bus(self):
        """The accessibility bus, as a desktop session runs it: its launcher on the case's session
        bus (which starts it by no activation) and the registry on it, where applications put
        their accessible trees. Launch the application after this, without GTK_A11Y and
        NO_AT_BRIDGE, and read its tree with `accessible_tree`. A Skip where at-spi2-core is
        not installed."""
        launcher, registry = ("/usr/libexec/at-spi-bus-launcher",
                              "/usr/libexec/at-spi2-registryd")
        if not (os.access(launcher, os.X_OK) and os.access(registry, os.X_OK)):
            raise Skip("no accessibility bus here (at-spi2-core is not installed)")
        self.procs.append(subprocess.Popen(
            [launcher, "--launch-immediately", "--a11y=1"], env=self.env,
            stdout=self._log("a11y-bus"), stderr=subprocess.STDOUT, start_new_session=True))

        def address():
            r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                                "--object-path", "/org/a11y/bus", "--method",
                                "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True,
                               text=True, timeout=10)
            m = re.search(r"'([^']+)'", r.stdout)
            return m.group(1) if r.returncode == 0 and m else None
        bus = self.wait(address, 15, "the accessibility bus")
        self.procs.append(subprocess.Popen(
            [registry], env=self.env, stdout=self._log("a11y-registry"),
            stderr=subprocess.STDOUT, start_new_session=True))
        self.wait(lambda: "true" in subprocess.run(
            ["gdbus", "call", "--address", bus, "--dest", "org.freedesktop.DBus",
             "--object-path", "/org/freedesktop/DBus", "--method",
             "org.freedesktop.DBus.NameHasOwner", "org.a11y.atspi.Registry"],
            capture_output=True, text=True, timeout=10).stdout, 15, "the accessibility registry")
        return bus

    def accessible_tree(self, p):
        """What a screen reader reads of application process `p`: {"applications": [[name, pid],
        ...] on the accessibility bus, "tree": [[depth, role, name, text], ...] of p's}."""
        out = self.run("/usr/bin/python3", os.path.join(HERE, "a11y_reader.py"), str(p.pid))
        return json.loads(out)

    def start_window_manager(self):
        """A window manager on the case's X display (openbox), for cases that minimise or restore
        a window as a desktop does; it manages windows mapped after this. A Skip where openbox is
        not installed."""
        check(self.display == "x11", "the window manager runs on an X display")
        if shutil.which("openbox") is None:
            raise Skip("no window manager here (openbox is not installed)")
        self.procs.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
            stdout=self._log("wm"), stderr=subprocess.STDOUT, start_new_session=True))
        self.wait(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 15,
                  "the window manager")

    def start_tray_watcher(self):
        """A recording tray (StatusNotifierWatcher); what it saw is in `tray_items()`."""
        return self._start_recorder("tray_watcher.py", self.tray_file, "tray")

    def start_settings_portal(self, *options):
        """A recording desktop portal with the appearance setting (see settings_portal.py); the
        calls it got are in `portal_calls()`."""
        self.settings_portal = self._start_recorder("settings_portal.py", self.portal_file,
                                                    "portal", options)
        return self.settings_portal

    def set_color_scheme(self, value):
        """Has the portal change its `color-scheme` (0, 1 dark, 2 light) and say so."""
        self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                 "--object-path", "/org/freedesktop/portal/desktop", "--method",
                 "org.freedesktop.portal.Settings.TestSetColorScheme", "uint32 %d" % value)

    def _lines(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def opened_urls(self):
        return [args[0] if args else None for args in self._lines(self.urls_file)]

    def notifications(self):
        return self._lines(self.notify_file)

    def tray_items(self):
        return self._lines(self.tray_file)

    def portal_calls(self):
        return self._lines(self.portal_file)

    def close(self):
        for p in reversed(self.apps + self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    pass
        for p in reversed(self.apps + self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        if os.environ.get("VELORAN_E2E_KEEP"):
            print("kept", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def _log(self, name):
        return open(os.path.join(self.dir, name + ".log"), "ab")

    def log_text(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    # --- the application -----------------------------------------------------------------

    def launch(self, drop_env=(), name=None):
        env = {k: v for k, v in self.env.items() if k not in drop_env}
        name = name or "app%d" % len(self.apps)
        p = subprocess.Popen([self.app], env=env, stdin=subprocess.DEVNULL,
                             stdout=self._log(name), stderr=self._log(name + ".err"),
                             start_new_session=True)
        p.log_name = name
        self.apps.append(p)
        return p

    def stderr_of(self, p):
        return self.log_text(p.log_name + ".err")

    def exit_status(self, p, timeout=15):
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not exit within %ds" % timeout)

    # --- what the server saw --------------------------------------------------------------

    def entries(self):
        with open(self.reports_file, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def reports(self, event=None):
        out = [e["data"] for e in self.entries() if e["kind"] == "report"]
        return [r for r in out if event is None or r.get("event") == event]

    def requests(self):
        return [e for e in self.entries() if e["kind"] in ("request", "missing")]

    def wait(self, predicate, timeout, what):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(0.05)
        raise Failure("timed out after %ss waiting for %s" % (timeout, what))

    def wait_report(self, event, timeout=30, where=None, count=1):
        def found():
            got = [r for r in self.reports(event) if where is None or where(r)]
            return got if len(got) >= count else None
        try:
            return self.wait(found, timeout, "report %r" % event)
        except Failure:
            raise Failure("no %r report; the server saw:\n%s\napp stderr:\n%s" % (
                event, "\n".join(json.dumps(e) for e in self.entries()),
                "\n".join(self.stderr_of(a)[-3000:] for a in self.apps)))

    # --- the display ------------------------------------------------------------------------

    def run(self, *cmd, cwd=None):
        """A command in the case's environment (bus, display); its output, or a failure."""
        r = subprocess.run(list(cmd), env=self.env, capture_output=True, text=True, timeout=20,
                           cwd=cwd)
        if r.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(cmd), r.stderr))
        return r.stdout

    def x(self, *cmd):
        """An X client (xdotool, xprop, xwininfo, import) on the case's X display. Under Wayland
        there is none to ask, and no input to send on the headless compositor: a case that needs
        one is an X11 case. A client that gets no answer in time is asked once more (once, on a
        loaded machine, an X query took longer than the limit), and the case's log says so."""
        if self.display != "x11":
            raise Failure("%s needs an X display; this case runs under %s" % (cmd[0],
                                                                              self.display))
        try:
            return self.run(*cmd)
        except subprocess.TimeoutExpired:
            print("note: %s got no answer from the X server in time; asking again" %
                  " ".join(cmd), file=sys.stderr, flush=True)
            return self.run(*cmd)

    def bus_path(self):
        """The application's object path on the session bus, made from its identifier."""
        return "/" + self.identifier.replace(".", "/")

    def activate(self, action):
        """Activates one of the application's exported actions, as a desktop's menu does."""
        self.run("gdbus", "call", "--session", "--dest", self.identifier, "--object-path",
                 self.bus_path(), "--method", "org.gtk.Actions.Activate",
                 action, "[]", "{}")

    def app_windows(self):
        """Mapped top-level windows of the application: (id, title, width, height), the size
        without the shadows a Wayland window draws around itself."""
        if self.display == "wayland":
            return [(wid, w["title"], *w["size"]) for wid, w in self._wayland_windows().items()]
        out = self.x("xwininfo", "-root", "-children")
        found = []
        for line in out.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)": \("%s" "[^"]*"\)\s+(\d+)x(\d+)'
                         % re.escape(self.identifier), line)
            if m and int(m.group(3)) > 1 and int(m.group(4)) > 1:
                state = self.x("xwininfo", "-id", m.group(1))
                if "IsViewable" in state:
                    found.append((m.group(1), m.group(2), int(m.group(3)), int(m.group(4))))
        return found

    def min_size(self, wid):
        """The smallest size window `wid` asks the desktop for: (width, height)."""
        if self.display == "wayland":
            return self._wayland_windows()[wid]["min_size"]
        hints = self.x("xprop", "-id", wid, "WM_NORMAL_HINTS")
        m = re.search(r"program specified minimum size: (\d+) by (\d+)", hints)
        check(m, "no minimum size: " + hints)
        return int(m.group(1)), int(m.group(2))

    def _wayland_windows(self):
        """The application's toplevels that Weston shows, by wl_surface: title, app id, size and
        smallest size as the client asked for them, and the window's origin on the screen.

        The scene graph says which surfaces are on screen and where their buffers are; the
        protocol log says what each client asked for: the window geometry inside the buffer
        (the rest is shadow) and the minimum size. Surface ids are per client, so a surface takes
        the requests of the last client that made it a toplevel: the cases run one application
        with windows at a time (a second launch hands over before it makes any)."""
        asked = {}
        with open(os.path.join(self.dir, "weston.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        surfaces, toplevels = {}, {}
        for client, obj, request, args in re.findall(
                r"\[proto\] client (\S+)(?: \(PID \d+\))? rq (\w+@\d+)\.(\w+)\((.*)\)$", log, re.M):
            if request == "get_xdg_surface":
                m = re.match(r"new id (xdg_surface@\d+), wl_surface@(\d+)", args)
                w = asked[m.group(2)] = {"size": None, "offset": (0, 0), "min_size": None}
                surfaces[(client, m.group(1))] = w
            elif request == "get_toplevel":
                toplevels[(client, args.split()[-1])] = surfaces[(client, obj)]
            elif request == "set_window_geometry" and (client, obj) in surfaces:
                x, y, width, height = (int(v) for v in args.split(", "))
                surfaces[(client, obj)].update(offset=(x, y), size=(width, height))
            elif request == "set_min_size" and (client, obj) in toplevels:
                toplevels[(client, obj)]["min_size"] = tuple(int(v) for v in args.split(", "))
        found = {}
        graph = self.run("weston-debug", "scene-graph")
        for surface, title, app_id, left, top in re.findall(
                r"View \d+ \(role xdg_toplevel, PID \d+, surface ID (\d+), "
                r"top-level window '(.*)' of (\S+), 0x[0-9a-f]+\):\n"
                r"\s*position: \((-?\d+), (-?\d+)\)", graph):
            w = asked.get(surface)
            if app_id != self.identifier or w is None or w["size"] is None:
                continue
            found["wl_surface@" + surface] = {
                "title": title, "size": w["size"], "min_size": w["min_size"],
                "origin": (int(left) + w["offset"][0], int(top) + w["offset"][1])}
        return found

    def main_window(self, timeout=20):
        return self.wait(lambda: (self.app_windows() or [None])[0], timeout, "the window")

    def watch_window_manager_requests(self):
        """Records what the application asks of the window manager (minimise, full screen, ...):
        under Xvfb there is none, so a request changes nothing, but it is sent to the root window
        all the same. Returns a function giving the message types sent since this call."""
        check(self.display == "x11", "window manager requests are watched on an X display")
        path = os.path.join(self.dir, "wm-requests.log")
        xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=self.env,
                               stdout=open(path, "w"), stderr=subprocess.DEVNULL,
                               start_new_session=True)
        self.procs.append(xev)
        time.sleep(0.5)  # until it listens

        def requests():
            with open(path, encoding="utf-8", errors="replace") as f:
                return re.findall(r"ClientMessage event.*\n\s+message_type 0x[0-9a-f]+ \(([^)]+)\)",
                                  f.read())
        return requests

    def request_close(self, wid):
        """Asks window `wid` to close as a window manager does when the user clicks the close
        button of its title bar: a WM_DELETE_WINDOW message of the WM_PROTOCOLS."""
        check(self.display == "x11", "window manager requests are sent on an X display")
        x11 = xlib()

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):  # XEvent: any event, padded to 24 longs
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        check(display, "cannot open X display %s" % self.env["DISPLAY"])
        try:
            event = Event()
            m = event.xclient
            m.type = 33  # ClientMessage
            m.window = int(wid, 16)
            m.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            m.format = 32
            m.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            m.data[1] = 0  # CurrentTime
            check(x11.XSendEvent(display, m.window, 0, 0, ctypes.byref(event)) != 0,
                  "XSendEvent failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def keys(self, *keys, window=None):
        if window:
            # Put the pointer in the window: without a window manager the keyboard follows it.
            self.x("xdotool", "mousemove", "--sync", "200", "200")
        for k in keys:
            self.x("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.15)
