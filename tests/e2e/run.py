#!/usr/bin/env python3
"""Runs end-to-end cases by name:
    run.py --app APP --port P --cert C --key K [--display D] [--variant V] CASE...

--display x11 (the default) runs each case under its own Xvfb, --display wayland under its own
headless Weston; --list --display wayland names the cases that run there. The calendar variant
(the default) runs every case, another --variant only the cases that hold for each variant."""
import argparse
import sys
import traceback

import cases
from harness import DISPLAYS, Env, Failure, Skip


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--plain-port", type=int)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--display", choices=DISPLAYS, default="x11")
    ap.add_argument("--variant", default="calendar")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    cases.load()
    names = [n for n in cases.CASES if args.variant == "calendar" or n in cases.EVERY_VARIANT]
    if args.list:
        print("\n".join(name for name in names if args.display == "x11" or name in cases.WAYLAND))
        return 0
    unknown = [n for n in args.names if n not in names]
    if unknown:
        ap.error("no such case for the %s variant: %s" % (args.variant, " ".join(unknown)))
    passed = failed = skipped = 0
    for name in args.names or names:
        fn, scenario, env_args = cases.CASES[name]
        try:
            if args.display == "wayland" and name not in cases.WAYLAND:
                raise Skip("an X11 case (features/*.py mark those that also run under Wayland)")
            with Env(args.app, args.port, args.cert, args.key, scenario, args.plain_port,
                     display=args.display, variant=args.variant, **env_args) as env:
                fn(env)
                reports = env.sanitizer_reports()
                if reports:
                    raise AssertionError("sanitizer reports:\n" + "\n".join(reports))
                wrong = env.display_faults()
                if wrong:
                    raise Failure("not on %s: %s" % (args.display, "; ".join(wrong)))
            passed += 1
            print("PASS", name)
        except Skip as why:
            skipped += 1
            print("SKIP", name, "-", why)
        except Exception:
            failed += 1
            print("FAIL", name)
            traceback.print_exc()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return 77 if skipped and not passed else 0


if __name__ == "__main__":
    sys.exit(main())
