#!/usr/bin/env python3
"""Fails when a file includes what its folder may not use (the "May use" column of the README's
layout table): the portable core and the portable shell stay free of the toolkit, so that another
back end can be put beside the GTK one.

    layering.py SOURCE_ROOT
"""
import os
import re
import sys

# Headers of the toolkit and its platform: only the GTK back end and the build tools use them.
TOOLKIT = re.compile(r"<(gtk|gdk|gsk|glib|gio|gobject|jsc|webkit|libsoup|X11|cairo|pango)[/.-]")

# folder -> (include prefixes it may not use, whether toolkit headers are refused)
RULES = {
    "core": (("shell/", "app/", "description/"), True),
    "description": (("shell/", "app/"), True),
    "shell": (("shell/gtk/", "app/", "description/"), True),
    "shell/gtk": (("app/", "description/"), False),
    "shell/gtk/policy": (("app/", "description/"), True),
    "app": (("shell/gtk/",), True),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])', re.M)


def rule_for(rel):
    folder = os.path.dirname(rel)
    best = None
    for name in RULES:
        if folder == name or folder.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def main():
    root = sys.argv[1]
    problems = []
    for base in RULES:
        top = os.path.join(root, base)
        for dirpath, _, files in os.walk(top):
            for f in files:
                if not f.endswith((".cpp", ".hpp", ".h", ".c")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, root)
                name = rule_for(rel)
                if name != base:
                    continue  # judged under a more specific folder
                refused, no_toolkit = RULES[name]
                with open(path, encoding="utf-8") as fh:
                    text = fh.read()
                for inc in INCLUDE.findall(text):
                    target = inc[1:-1]
                    if any(target.startswith(p) for p in refused):
                        problems.append("%s includes %s, which %s/ may not use" % (rel, inc, name))
                    if no_toolkit and TOOLKIT.match(inc):
                        problems.append("%s includes the toolkit header %s" % (rel, inc))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
