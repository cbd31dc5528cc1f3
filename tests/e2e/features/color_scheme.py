"""The colour scheme: the window and the page follow the desktop's light or dark preference."""
import os
import time

from cases import case
from features.shared import in_order
from harness import check


def scheme_reports(env):
    """What the page said of its colour scheme, in order: (cause, dark, theme)."""
    return [(r["cause"], r["dark"], r["theme"]) for r in in_order(env.reports("scheme"))]


def menu_bar_shade(env):
    """The brightness (0 to 255) of an empty spot of the menu bar, right of its titles."""
    height = env.main_window()[3]
    colour = env.pixel(1000, height - 780 - 6)
    check(colour is not None, "no pixel")
    return sum(int(colour[i:i + 2], 16) for i in (1, 3, 5)) // 3


def wait_scheme(env, dark, count, what):
    """Waits for the page's `count`th report, which must say `dark` (and the theme query with it),
    and for the menu bar to turn that way too."""
    got = env.wait(lambda: scheme_reports(env)[count - 1:count], 10, what)[0]
    theme = "dark" if dark else "light"
    check(got[1:] == (dark, theme), "%s: the page says %s" % (what, scheme_reports(env)))
    env.wait(lambda: (menu_bar_shade(env) < 96) == dark, 10, "the menu bar %s (%s)" % (
        theme, menu_bar_shade(env)))


@case(scenario="color_scheme", wayland=True)
def the_window_follows_the_desktops_color_scheme_as_it_changes(env):
    env.start_settings_portal("--scheme", "2")
    app = env.launch()
    wait_scheme(env, False, 1, "the page at load")
    check(menu_bar_shade(env) > 192, "a light menu bar is %d bright" % menu_bar_shade(env))
    env.set_color_scheme(1)
    wait_scheme(env, True, 2, "the page once the desktop prefers dark")
    env.set_color_scheme(0)
    wait_scheme(env, False, 3, "the page once the desktop has no preference")
    check(menu_bar_shade(env) > 192, "a light menu bar is %d bright" % menu_bar_shade(env))
    check([c[0] for c in scheme_reports(env)] == ["load", "change", "change"],
          "the page's reports: %s" % scheme_reports(env))
    check([c["method"] for c in env.portal_calls()] == ["ReadOne"],
          "the portal's calls: %s" % env.portal_calls())
    check(app.poll() is None, "the application ended")


@case(scenario="color_scheme", wayland=True)
def without_a_portal_gnomes_setting_counts_and_an_older_portal_is_read_over_it(env):
    # GNOME's settings in a file of the test's, which GLib watches for changes.
    env.env["GSETTINGS_BACKEND"] = "keyfile"
    keyfile = os.path.join(env.home, ".config", "glib-2.0", "settings", "keyfile")
    os.makedirs(os.path.dirname(keyfile))

    def gnome_prefers(value):
        with open(keyfile + ".tmp", "w") as f:
            f.write("[org/gnome/desktop/interface]\ncolor-scheme='%s'\n" % value)
        os.replace(keyfile + ".tmp", keyfile)

    # No portal and no setting of GNOME's: light, with nothing to say about it.
    app = env.launch()
    wait_scheme(env, False, 1, "the page at load")
    time.sleep(0.5)
    # The application's own process; the engine's web process may have its own say.
    said = [l for l in env.stderr_of(app).splitlines() if "color scheme" in l
            or ("WARNING" in l or "CRITICAL" in l) and "(%s:" % env.identifier in l]
    check(said == [], "the application said:\n" + "\n".join(said))
    gnome_prefers("prefer-dark")
    wait_scheme(env, True, 2, "the page once GNOME prefers dark")
    gnome_prefers("default")
    wait_scheme(env, False, 3, "the page once GNOME has no preference")
    env.activate("quit")
    check(env.exit_status(app) == 0, "Quit should end normally")

    # A portal from before ReadOne, read with Read, says dark over GNOME's light.
    gnome_prefers("prefer-light")
    env.start_settings_portal("--scheme", "1", "--old")
    before = len(env.reports("scheme"))
    env.launch()
    env.wait(lambda: len(env.reports("scheme")) > before, 10, "the page at load")
    dark = env.wait(lambda: [r["data"] for r in env.reports("scheme")[before:]
                             if r["data"]["dark"]], 10, "the page dark: %s" % scheme_reports(env))
    check(dark[0]["theme"] == "dark", "the theme query says %s" % dark[0])
    env.wait(lambda: menu_bar_shade(env) < 96, 10, "the menu bar dark")
    # (GDBus answers the unknown ReadOne itself, so the portal records Read alone.)
    check([c["method"] for c in env.portal_calls()] == ["Read"],
          "the portal's calls: %s" % env.portal_calls())


@case(scenario="color_scheme", wayland=True)
def a_dark_variant_the_user_set_for_gtk_stays_whatever_the_desktop_prefers(env):
    folder = os.path.join(env.home, ".config", "gtk-4.0")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=true\n")
    env.start_settings_portal("--scheme", "2")
    app = env.launch()
    wait_scheme(env, True, 1, "the page at load")
    env.wait(env.portal_calls, 10, "the portal to be asked")
    for value in (1, 0, 2):
        env.set_color_scheme(value)
    time.sleep(1)
    check(scheme_reports(env) == [("load", True, "dark")], "the page's reports: %s"
          % scheme_reports(env))
    check(menu_bar_shade(env) < 96, "a dark menu bar is %d bright" % menu_bar_shade(env))
    check(app.poll() is None, "the application ended")
