"""Notifications: web notifications as desktop ones, the GNOME and freedesktop routes and their
escaping, and sends dropped quietly without a bus or a service."""
import os
import re
import time

from cases import case
from harness import check


@case(scenario="notify", notifications=True, wayland=True)
def web_notifications_become_desktop_notifications(env):
    app = env.launch()
    out = env.wait_report("notified")[0]["data"]
    check(out["permissionAtLoad"] == "granted", "permission at load: %s" % out)
    check(out["stubKeys"] == ["close", "onclick", "onclose"], "stub: %s" % out["stubKeys"])
    check(out["stubIsInstance"] is False and out["onclickNull"], "stub: %s" % out)
    check(out["badThrew"] is False, "a bad body threw")
    check(out["callbackBeforeResolve"] == 0 and out["calledWith"] == ["granted"], "callback %s" % out)
    check(out["withCallback"] == "granted" and out["withText"] == "granted"
          and out["plain"] == "granted", "requestPermission: %s" % out)
    check(out["nativeNoTitle"] == {"value": None}, "native send: %s" % out)
    check(out["nativeBadBody"] == "invalid notification options: `body` must be text",
          "bad body: %s" % out)
    check(out["otherOp"] == "Command get_active not found", "other op: %s" % out)
    check(out["withoutBridge"] == "denied", "without the bridge object: %s" % out)
    check(out["permissionAtEnd"] == "granted", "permission: %s" % out)

    other = env.wait_report("other")[0]["data"]
    check(other["permission"] == "granted", "other origin: %s" % other)
    env.wait_report("back")
    time.sleep(1)

    got = [(n["summary"], n["body"]) for n in env.notifications()]
    want = [("Hi", "There"), ("Veloran", ""), ("Veloran", ""), ("42", ""), ("N1", ""), ("N2", ""),
            ("N3", ""), ("Plain call", ""), ("T1", ""), ("T2", ""), ("T3", ""),
            ("Veloran Calendar", "native body")]
    check(sorted(got) == sorted(want), "notifications: %s" % got)
    for n in env.notifications():
        check(n["app_name"] == "Veloran Calendar", "app_name: %s" % n)
        check(n["hints"].get("desktop-entry") == "com.tarrowbyworks.velorancalendar", "hints %s" % n)
        check(n["replaces_id"] == 0, "a notification replaced another: %s" % n)
    log = env.stderr_of(app)
    refused = re.findall(r"bridge: refused plugin:notification\|\S+ from http://127", log)
    check(refused, "the other origin's notification calls were not refused")
    # Every construction asks for permission first.
    queries = len(re.findall(r"admitted plugin:notification\|is_permission_granted from https", log))
    sends = len(re.findall(r"admitted plugin:notification\|notify from https", log))
    check(queries >= sends + 1, "%d permission queries for %d sends" % (queries, sends))

    # Clicking a notification brings the window forward and never reaches the page.
    first = env.notifications()[0]["id"]
    env.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications", "--method",
            "org.freedesktop.Notifications.TestInvokeDefault", str(first))
    env.wait(lambda: "notification: activated, presenting the window main" in env.stderr_of(app),
             10, "the click to reach the application")
    check(app.poll() is None, "the application ended after a click")


MARKUP_TEXTS = ["Q&A", "a < b", "<b>x</b>"]


ESCAPED_TEXTS = ["Q&amp;A", "a &lt; b", "&lt;b&gt;x&lt;/b&gt;"]


def notification_round(env, number):
    """Has the notify_text page send its three notifications; what the service recorded of them."""
    env.set_phase("round %d" % number)
    env.wait_report("sent", where=lambda r: r["data"]["round"] == number)
    env.wait(lambda: len(env.notifications()) >= 3 * number, 10, "round %d" % number)
    time.sleep(0.3)
    got = env.notifications()
    check(len(got) == 3 * number, "round %d: %s" % (number, got))
    return got[-3:]


def check_texts(got, via, bodies):
    check([(n["via"], n["summary"], n["body"]) for n in got] ==
          [(via, t, b) for t, b in zip(MARKUP_TEXTS, bodies)], "notifications: %s" % got)


def presented(env, app):
    env.wait(lambda: "notification: activated, presenting the window main" in env.stderr_of(app),
             10, "the click to reach the application")


@case(scenario="notify_text", notifications=("--gnome", "--body-markup"), wayland=True)
def without_an_installed_entry_gnome_gets_notifications_as_freedesktop_ones(env):
    app = env.launch()
    got = notification_round(env, 1)
    # The summary is plain text; the body is escaped for a server that reads markup.
    check_texts(got, "org.freedesktop.Notifications", ESCAPED_TEXTS)
    for n in got:
        check(n["app_name"] == "Veloran Calendar"
              and n["hints"].get("desktop-entry") == env.identifier
              and n["actions"] == ["default", ""], "identity: %s" % n)
        check(n["app_icon"] or "image-data" in n["hints"], "no icon: %s" % n)
    env.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications", "--method",
            "org.freedesktop.Notifications.TestInvokeDefault", str(got[0]["id"]))
    presented(env, app)
    # A server without body markup gets the body as it is: the new owner is asked again.
    env.stop_notification_service()
    env.start_notification_service(("--gnome",))
    check_texts(notification_round(env, 2), "org.freedesktop.Notifications", MARKUP_TEXTS)
    check(app.poll() is None, "the application ended")


@case(scenario="notify_text", notifications=("--gnome", "--body-markup"))
def an_installed_application_notifies_through_gnome_and_escapes_for_other_servers(env):
    entry = os.path.join(env.home, ".local/share/applications", env.identifier + ".desktop")
    with open(entry, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Veloran Calendar\nExec=%s\nIcon=%s\n"
                % (env.app, env.identifier))
    app = env.launch()
    got = notification_round(env, 1)
    check_texts(got, "org.gtk.Notifications", MARKUP_TEXTS)
    check(all(n["app_id"] == env.identifier for n in got), "app ids: %s" % got)
    # GNOME Shell runs a notification's default action through the application's own interface.
    action = got[0]["default_action"]
    check(action.startswith("app."), "default action %r" % action)
    env.run("gdbus", "call", "--session", "--dest", env.identifier, "--object-path",
            env.bus_path(), "--method",
            "org.freedesktop.Application.ActivateAction", action[len("app."):], "[]", "{}")
    presented(env, app)
    # Another desktop's server, without org.gtk.Notifications: GLib would hand it the body as is.
    env.stop_notification_service()
    env.start_notification_service(("--body-markup",))
    check_texts(notification_round(env, 2), "org.freedesktop.Notifications", ESCAPED_TEXTS)
    check(app.poll() is None, "the application ended")


@case(scenario="notify_quiet")
def notifications_without_a_session_bus_are_dropped_quietly(env):
    app = env.launch(drop_env=("DBUS_SESSION_BUS_ADDRESS",))
    out = env.wait_report("sent")[0]["data"]
    check(out["answers"] == [None] * 5, "answers: %s" % out)
    time.sleep(1)
    check(app.poll() is None, "the application ended")
    err = env.stderr_of(app)
    # The application's own process; the engine's web process may have its own say.
    warnings = [l for l in err.splitlines() if ("WARNING" in l or "CRITICAL" in l)
                and "(com.tarrowbyworks.velorancalendar:" in l]
    check(len(warnings) <= 1, "warnings:\n" + err)


@case(scenario="notify_quiet")
def notifications_without_a_notification_service_are_dropped_quietly(env):
    app = env.launch()
    out = env.wait_report("sent")[0]["data"]
    check(out["answers"] == [None] * 5, "answers: %s" % out)
    check(out["elapsed"] < 2000, "the sends took %d ms" % out["elapsed"])
    time.sleep(1)
    check(app.poll() is None, "the application ended")
    warnings = env.stderr_of(app).count("notification")
    check(warnings <= 1 + len(re.findall(r"bridge: \w+ plugin:notification", env.stderr_of(app))),
          "more than one warning line:\n" + env.stderr_of(app))
