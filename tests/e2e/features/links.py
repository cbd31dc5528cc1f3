"""Links and hand-off: new-window requests that open nothing, links meant for a new tab handed to
the default handler, and clicks in a frame of another origin that hand off nothing."""
import time

from cases import case
from features.shared import click, other_page_layout
from harness import check


@case(scenario="popup", wayland=True)
def new_window_requests_open_nothing(env):
    env.launch()
    after = env.wait_report("after-open")[0]["data"]
    check(after["opened"] is False, "window.open gave a window")
    check(after["href"] == env.calendar, "the page moved to %s" % after["href"])
    opened = [e["path"] for e in env.requests() if "popup" in e["path"] or "form" in e["path"]]
    check(not opened, "a new window loaded %s" % opened)
    check(len(env.app_windows()) == 1, "windows: %s" % env.app_windows())


@case(scenario="links")
def links_meant_for_a_new_tab_open_in_the_default_handler(env):
    app = env.launch()
    layout = env.wait_report("layout")[0]["data"]
    check(layout["withProgram"] ==
          "Not allowed to open url https://example.test/p with firefox", "%s" % layout)
    check(layout["ftp"] == "Not allowed to open url ftp://example.test/f", "%s" % layout)
    check(layout["file"] == "Not allowed to open url file:///etc/hostname", "%s" % layout)
    check(layout["reveal"] == "`/no/such/file` does not exist", "%s" % layout)
    rects = layout["rects"]
    _, _, _, height = env.main_window()
    bar = height - 780

    plan = [("blank", 1, None), ("alt", 1, "Alt_L"), ("ctrl", 1, "Control_L"),
            ("shift", 1, "Shift_L"), ("middle", 2, None), ("file", 1, None), ("js", 1, None),
            ("cancelled", 1, None), ("span", 1, None), ("img", 1, None), ("shadow", 1, None),
            ("mailto", 1, None), ("tel", 1, None), ("plainmailto", 1, None), ("webcal", 1, None)]
    for name, button, modifier in plan:
        click(env, bar, rects[name], button, modifier)
    opened = env.wait(lambda: len(env.opened_urls()) >= 9 and env.opened_urls(), 15,
                      "the default handler")
    time.sleep(1)
    opened = sorted(env.opened_urls())
    want = sorted(["https://example.test/blank", "https://example.test/ctrl",
                   "https://example.test/shift", "https://example.test/span",
                   "https://example.test/img", "https://example.test/shadow",
                   "mailto:someone@example.test", "tel:+15550100",
                   "mailto:plain@example.test?subject=Q%26A"])
    check(opened == want, "opened %s" % opened)
    clicks = env.reports("clicked")
    check(all(c["data"]["href"] == env.calendar for c in clicks), "the window moved: %s" % clicks)
    tops = [r["href"] for r in env.reports("load") if r["top"]]
    check(tops == [env.calendar], "the page was replaced: %s" % tops)
    # The X server under test has no Meta key GDK recognises, so the page clicks that link
    # itself, with Meta held.
    meta = [c["data"] for c in clicks if c["data"]["id"] == "meta"]
    check(meta and meta[0]["meta"] and not meta[0]["cancelled"], "the Meta click: %s" % meta)

    # A plain click on an ordinary link is the web view's: the window follows it.
    click(env, bar, rects["plain"])
    env.wait(lambda: [e for e in env.requests() if e["path"] == "/calendarapp/second.html?plain"],
             10, "the plain link's navigation")

    # On a page of another origin, a new-tab link does nothing at all: the rule cancels the
    # click and the permission list refuses the open call.
    point, other_bar = other_page_layout(env, app)
    click(env, other_bar, point)
    other = env.wait_report("clicked", where=lambda r: r["data"]["id"] == "otherblank")[0]["data"]
    check(other["cancelled"] and other["href"].startswith("http://127.0.0.1"), "%s" % other)
    time.sleep(1)
    check(sorted(env.opened_urls()) == want, "opened %s" % env.opened_urls())


@case(scenario="frame_handoff")
def a_click_in_a_frame_of_another_origin_hands_off_nothing_and_a_click_in_the_page_one(env):
    env.launch()
    layout = env.wait_report("handoff-layout")[0]["data"]
    _, _, _, height = env.main_window()
    bar = height - 780
    time.sleep(0.3)
    click(env, bar, layout["frame"])
    env.wait_report("frame-clicked")
    time.sleep(2)
    check(env.opened_urls() == [], "the frame handed off %s" % env.opened_urls())

    click(env, bar, layout["button"])
    env.wait(lambda: env.opened_urls(), 10, "the page's own hand-off")
    time.sleep(1.5)
    opened = env.opened_urls()
    check(len(opened) == 1 and opened[0].endswith("@workspace.test"),
          "one click of the page's own handed off %s" % opened)
    tops = [r["href"] for r in env.reports("load") if r["top"]]
    check(tops == [env.calendar], "the page was replaced: %s" % tops)
