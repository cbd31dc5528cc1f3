"""The offline page: its recovery when the workspace is back, reload on it, a failed page
elsewhere, and a certificate error never bypassed."""
import os
import re
import subprocess
import time

from cases import case
from harness import check


OFFLINE_BLUE = "#173e63"


@case(server=False, wayland=True)
def the_offline_page_recovers_by_itself_when_the_workspace_is_back(env):
    app = env.launch()
    env.main_window()
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    env.wait(lambda: env.stderr_of(app).count("offline: attempt") >= 2, 20, "a retry")
    attempts = re.findall(r"offline: attempt (\d+), next in (\d+)s: (.*)", env.stderr_of(app))
    check(all(int(delay) >= 1 for _, delay, _ in attempts), "retries: %s" % attempts)
    check(all(why.startswith("The workspace could not be reached at %s: " % env.calendar)
              for _, _, why in attempts), "%s" % attempts)
    check(int(attempts[1][1]) >= int(attempts[0][1]), "no back-off: %s" % attempts)
    check(not env.reports(), "a page loaded without a server")
    env.start_server()
    load = env.wait_report("load", timeout=40)[0]
    check(load["href"] == env.calendar, "loaded %s" % load["href"])
    env.wait(lambda: env.pixel(100, 300) != OFFLINE_BLUE, 10, "the hosted page on screen")


@case(server=False)
def reload_on_the_offline_page_tries_the_workspace_at_once(env):
    app = env.launch()
    env.main_window()
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    # Wait until the next attempt is a while off, then bring the workspace back and press F5.
    env.wait(lambda: re.search(r"offline: attempt \d+, next in ([4-9]|\d\d)s", env.stderr_of(app)),
             30, "a retry at least 4 s off")
    env.start_server()
    started = time.time()
    env.keys("F5", window=env.main_window()[0])
    load = env.wait_report("load", timeout=10)[0]
    check(load["href"] == env.calendar and time.time() - started < 3.5,
          "F5 on the offline page: %s after %.1fs" % (load["href"], time.time() - started))


@case(scenario="foreign_fail")
def a_page_elsewhere_that_fails_is_named_not_retried_and_leads_back(env):
    app = env.launch()
    env.main_window()
    failed = "offline: not retried: The page at http://127.0.0.1:48449/nothing-here could not be loaded"
    env.wait(lambda: failed in env.stderr_of(app), 20, "the failed load")
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    time.sleep(3)
    check("offline: attempt" not in env.stderr_of(app), "a page elsewhere was retried")
    check(len(env.reports("load")) == 1, "loads: %s" % env.reports("load"))
    # Its one button, focused, leads back to the calendar.
    env.keys("Return", window=True)
    back = env.wait_report("back", timeout=20)[0]
    check(back["href"] == env.calendar, "back at %s" % back["href"])


@case(server=False)
def a_certificate_error_is_shown_and_never_bypassed(env):
    key, cert = os.path.join(env.dir, "other.key"), os.path.join(env.dir, "other.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    env.start_server(cert=cert, key=key)
    app = env.launch()
    env.main_window()
    env.wait(lambda: "certificate was refused" in env.stderr_of(app), 20, "the certificate error")
    env.wait(lambda: env.pixel(100, 300) == OFFLINE_BLUE, 20, "the offline page")
    time.sleep(3)
    check(not env.reports() and not env.requests(), "the untrusted server was used")
