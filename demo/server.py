#!/usr/bin/env python3
"""A small local HTTPS workspace for trying the desktop application without a real one.

    server.py --port P --cert CERT --key KEY

Serves what each variant opens: the demo workspace's home under /, its chat under /chatapp/ and
its calendar under /calendarapp/. Standard library only."""
import argparse
import functools
import http.server
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "https"))
from https_server import serve_https  # noqa: E402

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    args = ap.parse_args()
    server = serve_https(args.port, functools.partial(Handler, directory=PAGES), args.cert,
                         args.key)
    print("demo workspace on https://localhost:%d/ (chat /chatapp/, calendar /calendarapp/)"
          % args.port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
