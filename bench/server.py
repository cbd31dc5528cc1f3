#!/usr/bin/env python3
"""The bench's workspace server: HTTPS on one loopback port, standard library only.

    server.py --port N --cert PEM --key PEM --reports FILE [--ready FILE]

Serves a calendar page under /calendarapp/ (a month grid built by some 200 KB of script, made
the same way on every start, which after its load shows 5,600 events arriving in batches) and
the bench script that runs in it. Every report the page POSTs
to /bench/report is written to FILE as one JSON line with its arrival time on this machine's
clock (time.time()), so the driver can set it against the moment it started the program.

The calendar's files are served as a hosted application serves them: the page itself is
revalidated on every load (ETag, no-cache), its style and scripts may be kept for a day, so a
second start with the same profile can take them from its cache. The first request for the page
after each reset is written to FILE too ("request"), stamped like the reports.

The page waits at GET /bench/go (held open) until the driver says go (POST /bench/control/go);
POST /bench/control/reset holds it again for the next run.

With --page sustained the calendar page is instead the day-long one of the sustained mode
(sustained.py): a month grid with a CSS spinner, a requestAnimationFrame loop and a 50 ms timer,
which takes its orders one at a time from GET /bench/cmd (held open until the driver POSTs one to
/bench/control/cmd): animate, stop, navigate N times inside the application, stream N bridge
calls or events."""
import argparse
import hashlib
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "https"))
from https_server import serve_https  # noqa: E402

# The colour of the month grid's day cells: the driver looks for it on screen.
CELL_RGB = (0xE4, 0xEE, 0xF8)
CELL_HEX = "#%02x%02x%02x" % CELL_RGB
# The page's own background (the engines' default one too): a window that shows it before the
# page arrives is drawn the way the page will look.
PAGE_RGB = (0xFF, 0xFF, 0xFF)
PAGE_HEX = "#%02x%02x%02x" % PAGE_RGB

WORDS = ("standup review planning sync retro design budget hiring onboarding launch roadmap "
         "interview lunch offsite workshop demo release audit training support triage "
         "quarterly weekly monthly product platform mobile web data security finance legal "
         "marketing sales partner customer vendor board team all-hands coffee focus").split()


class Lcg:
    """A small deterministic generator, so that every start serves the same bytes."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, n):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state % n


# The events the page syncs after its load: 28 pages of 200 for the 42 visible days, each page
# answered after a server's usual think time.
EVENT_PAGES = 28
EVENTS_PER_PAGE = 200
API_LATENCY = 0.06


def event_pages(cells=42):
    r = Lcg(5600)
    total = EVENT_PAGES * EVENTS_PER_PAGE
    pages = []
    for p in range(EVENT_PAGES):
        events = []
        for k in range(EVENTS_PER_PAGE):
            n = p * EVENTS_PER_PAGE + k
            title = " ".join(WORDS[r.next(len(WORDS))] for _ in range(1 + r.next(3)))
            events.append({"id": n, "cell": n * cells // total, "start": 6 * 60 + r.next(48) * 15,
                           "minutes": 15 * (1 + r.next(8)), "title": title, "colour": r.next(8)})
        pages.append(json.dumps(events).encode())
    return pages


def calendar_script(target_bytes=200 * 1024):
    r = Lcg(20240501)
    out = ['"use strict";\n// Calendar client: event store, formatting helpers, month grid.\n']
    # The event store: a year of events.
    out.append("var EVENTS = [\n")
    for i in range(1400):
        title = " ".join(WORDS[r.next(len(WORDS))] for _ in range(1 + r.next(3)))
        out.append('  {id: %d, day: %d, start: %d, minutes: %d, title: "%s", colour: %d, '
                   'attendees: [%s]},\n' % (
                       i, r.next(365), 6 * 60 + r.next(12 * 4) * 15, 15 * (1 + r.next(8)),
                       title, r.next(8), ", ".join(str(r.next(500)) for _ in range(r.next(6)))))
    out.append("];\n")
    # Helpers of all kinds, as a real client carries them.
    i = 0
    while sum(len(s) for s in out) < target_bytes - 4096:
        a, b, c = r.next(97) + 1, r.next(13) + 1, r.next(7) + 1
        out.append(
            "function helper%d(events, day) {\n"
            "  var total = 0, names = [];\n"
            "  for (var k = 0; k < events.length; k++) {\n"
            "    var e = events[k];\n"
            "    if ((e.day + %d) %% %d === day %% %d) { total += e.minutes * %d; "
            "names.push(e.title.slice(0, %d)); }\n"
            "  }\n"
            "  return {key: 'h%d', total: total, label: names.join(', ').toUpperCase()};\n"
            "}\n" % (i, a, b, b, c, 4 + c, i))
        i += 1
    out.append("var HELPERS = [%s];\n" % ", ".join("helper%d" % k for k in range(i)))
    out.append("var EVENT_PAGES = %d;\n" % EVENT_PAGES)
    out.append(r"""
function pad(n) { return n < 10 ? "0" + n : "" + n; }
function fmtTime(m) { return pad(Math.floor(m / 60)) + ":" + pad(m % 60); }
function byDay() {
  var map = {};
  for (var k = 0; k < EVENTS.length; k++) {
    var e = EVENTS[k];
    (map[e.day] = map[e.day] || []).push(e);
  }
  for (var d in map) map[d].sort(function (x, y) { return x.start - y.start; });
  return map;
}
function renderMonth(root, year, month) {
  var first = new Date(year, month, 1);
  var startDay = Math.floor((first - new Date(year, 0, 1)) / 86400000);
  var offset = (first.getDay() + 6) % 7;
  var days = byDay();
  var score = 0;
  for (var h = 0; h < HELPERS.length; h += 17) score += HELPERS[h](EVENTS, startDay).total;
  var grid = document.createElement("div");
  grid.className = "grid";
  for (var cell = 0; cell < 42; cell++) {
    var dayOfYear = startDay + cell - offset;
    var date = new Date(year, 0, 1 + dayOfYear);
    var div = document.createElement("div");
    div.className = "cell" + (date.getMonth() === month ? "" : " other");
    var num = document.createElement("span");
    num.className = "num";
    num.textContent = date.getDate();
    div.appendChild(num);
    var list = days[((dayOfYear % 365) + 365) % 365] || [];
    for (var k = 0; k < Math.min(2, list.length); k++) {
      var chip = document.createElement("span");
      chip.className = "chip c" + list[k].colour;
      chip.textContent = fmtTime(list[k].start) + " " + list[k].title;
      div.appendChild(chip);
    }
    grid.appendChild(div);
  }
  root.appendChild(grid);
  root.setAttribute("data-score", score);
}
// After the page has loaded, the client syncs the team's events for the visible weeks: page
// after page of 200 from the server's API, in date order, with a spinner in the header while it
// runs. Each page re-renders the days it touched: their first chips and their "+N more" line.
function syncEvents(root, pages) {
  var cells = root.querySelectorAll(".cell");
  var perCell = [];
  for (var c = 0; c < cells.length; c++) perCell.push([]);
  var spinner = document.getElementById("sync");
  spinner.className = "sync on";
  function show(events) {
    var touched = {};
    for (var k = 0; k < events.length; k++) {
      var e = events[k], c = e.cell % cells.length;
      perCell[c].push(e);
      touched[c] = true;
    }
    for (var c in touched) {
      var list = perCell[c].sort(function (x, y) { return x.start - y.start; });
      var cell = cells[c];
      while (cell.childNodes.length > 1) cell.removeChild(cell.lastChild);
      for (var k = 0; k < Math.min(3, list.length); k++) {
        var chip = document.createElement("span");
        chip.className = "chip c" + list[k].colour;
        chip.textContent = fmtTime(list[k].start) + " " + list[k].title;
        cell.appendChild(chip);
      }
      var more = document.createElement("span");
      more.className = "more";
      more.textContent = list.length > 3 ? "+" + (list.length - 3) + " more" : "";
      cell.appendChild(more);
    }
  }
  (async function () {
    var shown = 0;
    for (var p = 0; p < pages; p++) {
      var r = await fetch("/calendarapp/api/events?page=" + p);
      var events = await r.json();
      show(events);
      shown += events.length;
    }
    spinner.className = "sync";
    root.setAttribute("data-synced", shown);
  })();
}
""")
    return "".join(out)


INDEX = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Calendar</title>
<link rel="stylesheet" href="/calendarapp/app.css">
<script src="/calendarapp/app.js"></script>
<script src="/calendarapp/bench.js"></script>
</head>
<body>
<header><h1>May 2024</h1><span id="sync" class="sync"></span>
<nav><button>Today</button><button>Month</button></nav></header>
<main id="month"></main>
<script>
renderMonth(document.getElementById("month"), 2024, 4);
window.addEventListener("load", function () { syncEvents(document.getElementById("month"), EVENT_PAGES); });
</script>
</body>
</html>
"""

CSS = """
html, body { margin: 0; height: 100%; font: 13px/1.3 sans-serif; background: PAGE; }
header { height: 48px; display: flex; align-items: center; justify-content: space-between;
         padding: 0 16px; background: #1f4e79; color: #fff; }
header h1 { font-size: 18px; margin: 0; }
main { position: absolute; top: 48px; left: 0; right: 0; bottom: 0; }
.grid { display: grid; grid-template-columns: repeat(7, 1fr); grid-template-rows: repeat(6, 1fr);
        gap: 1px; height: 100%; background: #b8c4d0; }
.cell { background: CELL; padding: 4px 6px; overflow: hidden; display: flex;
        flex-direction: column; align-items: flex-start; gap: 2px; }
.cell.other { background: CELL; color: #8898a8; }
.num { font-weight: bold; }
.more { font-size: 11px; color: #53657a; }
.sync { width: 12px; height: 12px; margin-left: 12px; margin-right: auto; border-radius: 50%;
        border: 2px solid transparent; }
.sync.on { border-color: #ffffff #ffffff #ffffff transparent; animation: spin 0.8s linear infinite; }
@keyframes spin { to { transform: rotate(360deg); } }
.chip { font-size: 11px; padding: 1px 4px; border-radius: 3px; white-space: nowrap;
        max-width: 100%; overflow: hidden; text-overflow: ellipsis; color: #fff; }
.c0 { background: #c0392b; } .c1 { background: #2980b9; } .c2 { background: #27ae60; }
.c3 { background: #8e44ad; } .c4 { background: #d35400; } .c5 { background: #16a085; }
.c6 { background: #2c3e50; } .c7 { background: #7f8c8d; }
""".replace("CELL", CELL_HEX).replace("PAGE", PAGE_HEX)

# The bench itself, in two steps. On the calendar page: report the load, wait for the driver,
# then go on to the bridge page. That one is served cross-origin isolated, since only such
# pages get a performance.now() finer than a millisecond from WebKit; it takes whichever bridge
# the program offers (the application's core.invoke, or the floor's raw message channel "echo")
# and then raises the notifications.
BENCH = r"""
(function () {
  "use strict";
  window.addEventListener("load", async function () {
    var nav = performance.getEntriesByType("navigation")[0];
    var desktop = !!(window.__VELORAN_DESKTOP__ && window.__VELORAN_DESKTOP__.core);
    await fetch("/bench/report", {method: "POST", headers: {"Content-Type": "application/json"},
      body: JSON.stringify({event: "load", pageNow: Date.now(), sinceNavStart: performance.now(),
                            domContentLoaded: nav ? nav.domContentLoadedEventEnd : null,
                            bridge: desktop ? "core.invoke" : "echo"})});
    await fetch("/bench/go");
    location.assign("/calendarapp/bench/bridge.html");
  });
})();
"""

BRIDGE_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Calendar bridge</title>
<script src="/calendarapp/bench/bridge.js"></script></head>
<body><p>Measuring the bridge...</p></body></html>
"""

BRIDGE = r"""
(function () {
  "use strict";
  function report(data) {
    return fetch("/bench/report", {method: "POST", body: JSON.stringify(data),
                                   headers: {"Content-Type": "application/json"}});
  }
  function pickBridge() {
    var d = window.__VELORAN_DESKTOP__;
    if (d && d.core && typeof d.core.invoke === "function") {
      return {name: "core.invoke", call: function () { return d.core.invoke("plugin:app|version"); }};
    }
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.echo;
    if (h) return {name: "echo", call: function () { return h.postMessage("0.1.0"); }};
    return null;
  }
  function quantile(sorted, q) {
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  }
  async function bridge() {
    var b = pickBridge();
    if (!b) return {api: null};
    var first = await b.call();
    for (var w = 0; w < 500; w++) await b.call();
    var n = 10000, times = new Float64Array(n);
    var t0 = performance.now();
    for (var i = 0; i < n; i++) {
      var s = performance.now();
      await b.call();
      times[i] = performance.now() - s;
    }
    var seqTotal = performance.now() - t0;
    times.sort();
    var burst = [];
    for (var r = 0; r < 3; r++) {
      var calls = new Array(1000);
      var b0 = performance.now();
      for (var j = 0; j < 1000; j++) calls[j] = b.call();
      await Promise.all(calls);
      burst.push(performance.now() - b0);
    }
    // The clock's step, as this page sees it.
    var step = Infinity, last = performance.now();
    for (var k = 0; k < 1000000 && step === Infinity; k++) {
      var now = performance.now();
      if (now > last) step = now - last;
      last = now;
    }
    return {api: b.name, first: first, median: quantile(times, 0.5), p99: quantile(times, 0.99),
            mean: seqTotal / n, burst: burst, clockStep: step,
            isolated: self.crossOriginIsolated === true};
  }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  async function notifications() {
    if (!window.__VELORAN_DESKTOP__ || typeof Notification !== "function") return 0;
    var count = 20;
    for (var i = 0; i < count; i++) {
      new Notification("Bench " + i, {body: JSON.stringify({i: i, t: Date.now()})});
      await sleep(100);
    }
    return count;
  }
  window.addEventListener("load", async function () {
    var result = await bridge();
    await report({event: "bridge", result: result});
    var sent = await notifications();
    await report({event: "done", notifications: sent});
  });
})();
"""

# The sustained mode's page: the calendar as it sits open all day. Its script animates on
# order (the header's spinner, a requestAnimationFrame loop moving a bar and counting frames, a
# 50 ms timer updating a clock), stops on order, and walks the application's routes: three of
# every four steps are history routes (pushState twice, then back, each re-rendering the month
# as a one-page client does), the fourth a full load of a route's address. A walk survives its
# full loads in sessionStorage. Bridge streams take the program's bridge as the bridge page
# does; events are the application's own: one listener, and each emit awaited until it comes
# back; listeners are also added and taken away again, each pair awaited.
SUSTAINED_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Calendar</title>
<link rel="stylesheet" href="/calendarapp/app.css">
<style>
#bar { position: absolute; top: 40px; left: 0; width: 120px; height: 4px; background: #f39c12; }
#frames, #clock { margin-left: 12px; font-size: 12px; }
</style>
<script src="/calendarapp/app.js"></script>
</head>
<body>
<header><h1>May 2024</h1><span id="sync" class="sync"></span><span id="frames"></span>
<span id="clock"></span><nav><button>Today</button><button>Month</button></nav></header>
<div id="bar"></div>
<main id="month"></main>
<script src="/calendarapp/sustained.js"></script>
</body>
</html>
"""

SUSTAINED = r"""
(function () {
  "use strict";
  var month = document.getElementById("month");
  var frames = document.getElementById("frames"), clock = document.getElementById("clock");
  var bar = document.getElementById("bar"), spinner = document.getElementById("sync");
  var raf = 0, timer = 0, frameCount = 0;
  function report(data) {
    return fetch("/bench/report", {method: "POST", body: JSON.stringify(data),
                                   headers: {"Content-Type": "application/json"}});
  }
  function route() {
    var m = /[?&]route=(\d+)/.exec(location.search);
    return m ? +m[1] : 0;
  }
  function render(n) {
    month.textContent = "";
    renderMonth(month, 2024, n % 12);
    document.querySelector("h1").textContent = "Route " + n;
  }
  function frame(t) {
    frameCount++;
    bar.style.transform = "translateX(" + Math.round((t / 4) % 1000) + "px)";
    frames.textContent = "frame " + frameCount;
    raf = requestAnimationFrame(frame);
  }
  function animate() {
    if (raf) return;
    spinner.className = "sync on";
    raf = requestAnimationFrame(frame);
    timer = setInterval(function () { clock.textContent = new Date().toISOString(); }, 50);
  }
  function stop() {
    spinner.className = "sync";
    cancelAnimationFrame(raf);
    clearInterval(timer);
    raf = timer = 0;
  }
  function painted() {
    return new Promise(function (r) { requestAnimationFrame(function () { setTimeout(r, 0); }); });
  }
  function popped() {
    return new Promise(function (r) {
      window.addEventListener("popstate", function () { r(); }, {once: true});
      history.back();
    });
  }
  // Steps of a walk; false when the step is a full load, which ends this document.
  async function step(i) {
    var kind = i % 4;
    if (kind === 3) {
      location.assign("/calendarapp/?route=" + i);
      return false;
    }
    if (kind === 2) {
      await popped();
      render(route());
    } else {
      history.pushState({route: i}, "", "/calendarapp/?route=" + i);
      render(i);
    }
    await painted();
    return true;
  }
  async function walk() {
    for (;;) {
      var w = JSON.parse(sessionStorage.getItem("walk") || "null");
      if (!w) return;
      if (w.done >= w.count) {
        sessionStorage.removeItem("walk");
        await report({event: "walked", count: w.done});
        return;
      }
      var i = w.done++;
      sessionStorage.setItem("walk", JSON.stringify(w));
      if (!(await step(i))) await new Promise(function () {});
    }
  }
  function bridge() {
    var d = window.__VELORAN_DESKTOP__;
    if (d && d.core && typeof d.core.invoke === "function") {
      return function () { return d.core.invoke("plugin:app|version"); };
    }
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.echo;
    return h ? function () { return h.postMessage("0.1.0"); } : null;
  }
  async function calls(n) {
    var call = bridge();
    if (!call) return {api: null};
    for (var i = 0; i < n; i++) await call();
    return {api: true};
  }
  async function events(n) {
    var d = window.__VELORAN_DESKTOP__;
    if (!d || !d.event) return {api: null};
    var waiting = null, got = 0;
    var unlisten = await d.event.listen("bench-tick", function (e) {
      got++;
      if (waiting) waiting();
    });
    for (var i = 0; i < n; i++) {
      var arrived = new Promise(function (r) { waiting = r; });
      await d.event.emit("bench-tick", {i: i, text: "tick " + i});
      await arrived;
    }
    await unlisten();
    for (var k = 0; k < n / 10; k++) {
      var off = await d.event.listen("bench-churn", function () {});
      await off();
    }
    return {api: true, got: got};
  }
  async function orders() {
    for (;;) {
      var n = +(sessionStorage.getItem("orders") || 0);
      var c = await (await fetch("/bench/cmd?n=" + n)).json();
      if (c.do === "none") continue;
      sessionStorage.setItem("orders", n + 1);
      var result = {};
      if (c.do === "animate") animate();
      else if (c.do === "stop") stop();
      else if (c.do === "walk") {
        stop();
        sessionStorage.setItem("walk", JSON.stringify({count: c.count, done: 0}));
        await walk();
        continue;
      } else if (c.do === "count") result = {frames: frameCount};
      else if (c.do === "calls") result = await calls(c.count);
      else if (c.do === "events") result = await events(c.count);
      await report({event: "did", what: c.do, result: result});
    }
  }
  document.addEventListener("visibilitychange", function () {
    var state = document.visibilityState, since = performance.now();
    report({event: "visibility", state: state});
    // Shown again: how long until the engine gives the page its first animation frame.
    if (state === "visible") {
      requestAnimationFrame(function () {
        report({event: "returned", after: performance.now() - since});
      });
    }
  });
  render(route());
  window.addEventListener("load", async function () {
    if (sessionStorage.getItem("walk")) await walk();
    else await report({event: "load"});
    orders();
  });
})();
"""

# Served cross-origin isolated.
ISOLATED = ("/calendarapp/bench/bridge.html", "/calendarapp/bench/bridge.js")
# The calendar's own files and how long a browser may keep them; everything else is no-store.
CACHED = {
    "/calendarapp/": "no-cache",
    "/calendarapp/index.html": "no-cache",
    "/calendarapp/app.css": "max-age=86400",
    "/calendarapp/app.js": "max-age=86400",
    "/calendarapp/bench.js": "max-age=86400",
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "bench"

    def log_message(self, *args):
        pass

    def _send(self, status, body=b"", ctype="text/plain; charset=utf-8", cache="no-store",
              etag=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", cache)
        if etag:
            self.send_header("ETag", etag)
        if self.path in ISOLATED:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def _record(self, data, arrived):
        with self.server.lock:
            with open(self.server.reports, "a", encoding="utf-8") as f:
                f.write(json.dumps({"t": arrived, "data": data}) + "\n")

    def do_GET(self):
        arrived = time.time()
        path = self.path.split("?", 1)[0]
        files = self.server.files
        if path == "/calendarapp/" and not self.server.page_requested.is_set():
            self.server.page_requested.set()
            self._record({"event": "request"}, arrived)
        if path == "/calendarapp":
            self.send_response(301)
            self.send_header("Location", "/calendarapp/")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path in files:
            body, ctype = files[path]
            cache = CACHED.get(path, "no-store")
            etag = '"%s"' % hashlib.sha256(body).hexdigest()[:16] if path in CACHED else None
            if etag and self.headers.get("If-None-Match") == etag:
                self._send(304, cache=cache, etag=etag)
            else:
                self._send(200, body, ctype, cache, etag)
        elif path == "/calendarapp/api/events":
            query = self.path.partition("?")[2]
            page = int(query.partition("page=")[2] or 0) if "page=" in query else 0
            time.sleep(API_LATENCY)
            if 0 <= page < len(self.server.events):
                self._send(200, self.server.events[page], "application/json")
            else:
                self._send(404, b"no such page")
        elif path == "/bench/cmd":
            # The page asks for its order number n (it counts them across its full loads).
            # Orders are kept, not taken: a request held for a page that has since gone away
            # must not swallow the next page's order.
            query = self.path.partition("?")[2]
            n = int(query.partition("n=")[2] or 0) if "n=" in query else 0
            with self.server.orders_changed:
                self.server.orders_changed.wait_for(lambda: len(self.server.orders) > n, 300)
                order = self.server.orders[n] if len(self.server.orders) > n else {"do": "none"}
            self._send(200, json.dumps(order).encode(), "application/json")
        elif path == "/bench/go":
            self.server.go.wait(timeout=120)
            self._send(200, b"go")
        else:
            self._send(404, b"not found")

    def do_POST(self):
        arrived = time.time()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/bench/report":
            try:
                data = json.loads(body.decode("utf-8"))
            except ValueError:
                data = {"malformed": body.decode("utf-8", "replace")}
            self._record(data, arrived)
            self._send(204)
        elif self.path == "/bench/control/go":
            self.server.go.set()
            self._send(204)
        elif self.path == "/bench/control/cmd":
            with self.server.orders_changed:
                self.server.orders.append(json.loads(body.decode("utf-8")))
                self.server.orders_changed.notify_all()
            self._send(204)
        elif self.path == "/bench/control/reset":
            self.server.go.clear()
            self.server.page_requested.clear()
            with self.server.orders_changed:
                self.server.orders.clear()
            self._send(204)
        else:
            self._send(404, b"not found")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--reports", required=True)
    ap.add_argument("--ready")
    ap.add_argument("--page", choices=("calendar", "sustained"), default="calendar")
    args = ap.parse_args()

    server = serve_https(args.port, Handler, args.cert, args.key)
    server.reports = args.reports
    server.lock = threading.Lock()
    server.go = threading.Event()
    server.page_requested = threading.Event()
    server.orders = []
    server.orders_changed = threading.Condition()
    server.events = event_pages()
    server.files = {
        "/calendarapp/": (INDEX.encode(), "text/html; charset=utf-8"),
        "/calendarapp/index.html": (INDEX.encode(), "text/html; charset=utf-8"),
        "/calendarapp/app.css": (CSS.encode(), "text/css; charset=utf-8"),
        "/calendarapp/app.js": (calendar_script().encode(), "text/javascript; charset=utf-8"),
        "/calendarapp/bench.js": (BENCH.encode(), "text/javascript; charset=utf-8"),
        ISOLATED[0]: (BRIDGE_PAGE.encode(), "text/html; charset=utf-8"),
        ISOLATED[1]: (BRIDGE.encode(), "text/javascript; charset=utf-8"),
    }
    if args.page == "sustained":
        page = (SUSTAINED_PAGE.encode(), "text/html; charset=utf-8")
        server.files["/calendarapp/"] = server.files["/calendarapp/index.html"] = page
        server.files["/calendarapp/sustained.js"] = (SUSTAINED.encode(),
                                                     "text/javascript; charset=utf-8")
    if args.ready:
        with open(args.ready, "w") as f:
            f.write("%d\n" % len(server.files["/calendarapp/app.js"][0]))
    server.serve_forever()


if __name__ == "__main__":
    main()
