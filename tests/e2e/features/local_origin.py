"""The local origin and the web data: the local page's answers and its move on to the workspace,
cookies and local storage kept across a restart."""
import os

from cases import case
from harness import check


@case(scenario="local")
def local_origin_answers_and_its_page_moves_on_to_the_calendar(env):
    env.launch()
    results = env.wait_report("local-fetch")[0]["data"]
    page = open(os.environ["VELORAN_E2E_PAGE"], encoding="utf-8").read()
    for r in results:
        check(r.get("status") == 200, "local fetch %s: %s" % (r["path"], r))
        check(r["type"] == "text/html", "content type %s" % r["type"])
        check(r["body"] == page, "body of %s differs from the stored page" % r["path"])
    check("Connecting\u2026" in page and env.calendar in page, "page content")
    env.wait_report("returned", timeout=20)
    tops = [r["href"] for r in env.reports("load") if r["top"]]
    check(tops == [env.calendar, env.calendar], "loads: %s" % tops)


@case(scenario="persist")
def cookies_and_local_storage_survive_a_restart(env):
    first = env.launch()
    env.wait_report("stored")
    wid = env.main_window()[0]
    env.keys("ctrl+q", window=wid)
    check(env.exit_status(first) == 0, "Quit should end normally")
    env.launch()
    restored = env.wait_report("restored")[0]["data"]
    check(restored["local"] == "local-value", "localStorage: %s" % restored)
    check("page_cookie=kept" in restored["cookie"], "page cookie: %s" % restored)
    check("server_cookie=kept" in restored["cookie"], "server cookie: %s" % restored)
    last = [e for e in env.requests() if e["path"] == "/calendarapp/"][-1]
    check("server_cookie=kept" in last["cookie"], "cookie sent: %s" % last["cookie"])
