#!/usr/bin/env python3
"""The local HTTPS workspace server for the end-to-end tests.

Serves the test pages under /, /chatapp/ and /calendarapp/ (a query `delay=MS` holds a page's
answer back, and one with the word `cacheable` lets the engine keep the page in its back/forward
cache: every other answer says no-store; /nocontent answers 204 No Content), and records what the pages report
back (POST /report, a JSON body) as one JSON line each in the report file, together with what the
server itself saw (path, cookies, headers). The scenario script a page loads from /scenario.js is
chosen on the command line by name (features/NAME.js, beside the cases that use it), so each test
drives the hosted page its own way.

    server.py --port P --cert C --key K --reports FILE [--scenario NAME] [--plain-port P2]

--plain-port also serves the same pages over plain HTTP on 127.0.0.1, a second origin that is not
the workspace.
"""
import argparse
import http.server
import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "https"))
from https_server import serve_https  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
SCENARIOS = os.path.join(HERE, "features")  # NAME.js, beside the feature modules

# The plain test pages, made from one template: each reports what it saw at document start, and
# all but the frame page run the scenario.
TEMPLATE_PAGES = {
    "/index.html": True,
    "/chatapp/index.html": True,
    "/calendarapp/index.html": True,
    "/calendarapp/second.html": True,
    "/calendarapp/frame.html": False,
}

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css",
    ".png": "image/png",
    ".bin": "application/octet-stream",
}


class State:
    def __init__(self, reports, scenario, phase=None, slow=0.0, cut=False):
        self.lock = threading.Lock()
        self.reports = reports
        self.scenario = scenario
        self.phase = phase  # a file the test writes to move the page on
        self.slow = slow    # seconds every page response is held back
        self.cut = cut      # drop every connection without an answer

    def record(self, entry):
        entry["server_time"] = time.time()
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock, open(self.reports, "a", encoding="utf-8") as f:
            f.write(line + "\n")


def make_handler(state, scheme):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # keep the test output quiet
            pass

        def send_body(self, status, body, ctype, extra=None, store=False):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            if not store:
                self.send_header("Cache-Control", "no-store")
            for k, v in (extra or {}).items():
                self.send_header(k, v)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def seen(self, kind, **more):
            state.record(
                {
                    "kind": kind,
                    "scheme": scheme,
                    "method": self.command,
                    "path": self.path,
                    "cookie": self.headers.get("Cookie", ""),
                    "origin": self.headers.get("Origin"),
                    "referer": self.headers.get("Referer"),
                    **more,
                }
            )

        def do_GET(self):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            if state.cut:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if path == "/phase":
                text = ""
                if state.phase and os.path.exists(state.phase):
                    with open(state.phase, encoding="utf-8") as f:
                        text = f.read().strip()
                return self.send_body(200, text.encode(), "text/plain")
            if state.slow and path.endswith("/"):
                time.sleep(state.slow)
            query = self.path.split("?", 1)[1].split("#", 1)[0] if "?" in self.path else ""
            for pair in query.split("&"):
                # delay=MS holds this one response back, so a navigation stays pending.
                if pair.startswith("delay="):
                    time.sleep(int(pair[6:]) / 1000.0)
            if path == "/nocontent":
                self.seen("request")
                return self.send_body(204, b"", "text/plain")
            if path == "/scenario.js":
                name = state.scenario or "none"
                file = os.path.join(SCENARIOS, name + ".js")
                if not os.path.isfile(file):
                    return self.send_body(404, b"no such scenario", "text/plain")
                with open(file, "rb") as f:
                    return self.send_body(200, f.read(), TYPES[".js"])
            if path == "/set-cookie":
                self.seen("request")
                return self.send_body(
                    200,
                    b"ok",
                    "text/plain",
                    {"Set-Cookie": "server_cookie=kept; Max-Age=31536000; Path=/; Secure"},
                )
            if path.endswith("/"):
                path += "index.html"
            if path in TEMPLATE_PAGES:
                self.seen("request")
                with open(os.path.join(PAGES, "page.html.in"), encoding="utf-8") as f:
                    page = f.read().replace("@NAME@", path.lstrip("/"))
                scenario = '    <script src="/scenario.js"></script>\n' if TEMPLATE_PAGES[path] else ""
                page = page.replace("@SCENARIO@", scenario)
                return self.send_body(200, page.encode("utf-8"), TYPES[".html"],
                                      store="cacheable" in query.split("&"))
            file = os.path.normpath(os.path.join(PAGES, path.lstrip("/")))
            if not file.startswith(PAGES + os.sep) or not os.path.isfile(file):
                self.seen("missing")
                return self.send_body(404, b"not found", "text/plain")
            self.seen("request")
            with open(file, "rb") as f:
                body = f.read()
            ext = os.path.splitext(file)[1]
            extra = {}
            if ext == ".bin":
                extra["Content-Disposition"] = 'attachment; filename="veloran-download-probe.bin"'
            return self.send_body(200, body, TYPES.get(ext, "application/octet-stream"), extra)

        do_HEAD = do_GET

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            raw = self.rfile.read(length) if length else b""
            if self.path.startswith("/report"):
                try:
                    data = json.loads(raw.decode("utf-8"))
                except ValueError:
                    data = {"unparsed": raw.decode("utf-8", "replace")}
                self.seen("report", data=data)
                return self.send_body(
                    200,
                    b"{}",
                    "application/json",
                    {"Access-Control-Allow-Origin": self.headers.get("Origin") or "*"},
                )
            return self.send_body(404, b"not found", "text/plain")

        def do_OPTIONS(self):
            self.send_body(
                204,
                b"",
                "text/plain",
                {
                    "Access-Control-Allow-Origin": self.headers.get("Origin") or "*",
                    "Access-Control-Allow-Methods": "POST, GET",
                    "Access-Control-Allow-Headers": "Content-Type",
                },
            )

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--plain-port", type=int)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--reports", required=True)
    ap.add_argument("--scenario")
    ap.add_argument("--ready", help="file written once the server listens")
    ap.add_argument("--phase", help="file whose text GET /phase answers")
    ap.add_argument("--slow", type=float, default=0.0, help="hold page responses back (s)")
    ap.add_argument("--cut", action="store_true", help="drop every connection unanswered")
    args = ap.parse_args()

    state = State(args.reports, args.scenario, args.phase, args.slow, args.cut)
    servers = [serve_https(args.port, make_handler(state, "https"), args.cert, args.key)]
    if args.plain_port:
        http.server.ThreadingHTTPServer.daemon_threads = True
        servers.append(
            http.server.ThreadingHTTPServer(
                ("127.0.0.1", args.plain_port), make_handler(state, "http")
            )
        )
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    if args.ready:
        with open(args.ready, "w") as f:
            f.write(str(os.getpid()))
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
