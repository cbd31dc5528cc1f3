"""The installed packages of every variant built, side by side."""
import os
import signal
import subprocess

from cases import case
from harness import VARIANT_PATHS, Skip, check, describe


def install_packages():
    """Installs the packages of every variant built, side by side; their variant names."""
    debs = [d for d in os.environ.get("VELORAN_E2E_DEBS", "").split(":") if d]
    if not debs or not all(os.path.exists(d) for d in debs):
        raise Skip("no packages built (run cpack first)")
    if os.geteuid() != 0:
        raise Skip("installing a package needs root")
    r = subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + debs,
                       capture_output=True, text=True, timeout=300,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(r.returncode == 0, "apt-get install failed:\n" + r.stdout + r.stderr)
    return [os.path.basename(d).split("_")[0][len("veloran-"):] for d in debs]


def remove_packages():
    names = ["veloran-" + v for v in VARIANT_PATHS]
    r = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Status}\n"] + names,
                       capture_output=True, text=True)
    installed = [l.split()[0] for l in r.stdout.splitlines() if l.endswith(" installed")]
    if installed:
        subprocess.run(["apt-get", "remove", "-y"] + installed, capture_output=True, timeout=300,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


@case(scenario="notify_quiet", notifications=True)
def the_installed_package_runs_with_its_icon_and_identity(env):
    try:
        variants = install_packages()
        for variant in variants:
            ident = describe(variant)[0]
            for path in ("/usr/bin/veloran-%s" % variant,
                         "/usr/lib/veloran-%s/web-extensions/libveloran-bridge.so" % variant,
                         "/usr/share/applications/%s.desktop" % ident,
                         "/usr/share/metainfo/%s.metainfo.xml" % ident,
                         "/usr/share/icons/hicolor/256x256/apps/%s.png" % ident):
                check(os.path.exists(path), "not installed: " + path)
        ident = "com.tarrowbyworks.velorancalendar"
        env.app = "/usr/bin/veloran-calendar"
        app = env.launch()
        out = env.wait_report("sent")[0]["data"]
        check(out["answers"] == [None] * 5, "the installed bridge: %s" % out)
        wid = env.main_window()[0]
        icon = env.x("xprop", "-id", wid, "_NET_WM_ICON")
        check("Icon (256 x 256)" in icon or "Icon (128 x 128)" in icon,
              "the theme's icon is not on the window: " + icon[:300])
        env.wait(lambda: len(env.notifications()) == 5, 10, "the notifications")
        for n in env.notifications():
            check(n["hints"].get("desktop-entry") == ident and n["app_name"] == "Veloran Calendar",
                  "identity: %s" % n)
        env.keys("ctrl+q", window=wid)
        check(env.exit_status(app) == 0, "Quit should end normally")

        # The other variants installed beside it each find their own page bridge and open their
        # own address.
        for variant in variants:
            if variant == "calendar":
                continue
            env.app = "/usr/bin/veloran-%s" % variant
            other = env.launch()
            address = env.origin + VARIANT_PATHS[variant]
            env.wait_report("load", where=lambda r: r["top"] and r["href"] == address)
            os.killpg(other.pid, signal.SIGTERM)
            other.wait(timeout=10)
    finally:
        remove_packages()
