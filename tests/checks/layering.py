#!/usr/bin/env python3
"""Fails when a file includes what its folder may not use (the "May use" column of the README's
layout table): the portable core and the portable shell stay free of the toolkit, so that another
back end can be put beside the GTK one, and within each side a folder uses only the folders below
it in the layering.

    layering.py SOURCE_ROOT
"""
import os
import re
import sys

# Headers of the toolkit and its platform: only the GTK back end and the build tools use them.
TOOLKIT = re.compile(r"<(gtk|gdk|gsk|glib|gio|gobject|jsc|webkit|libsoup|X11|cairo|pango)[/.-]")

# Generated headers (the build settings, the embedded texts) every folder may use.
GENERATED = "veloran/"

# folder -> (what its files may include of the project, whether toolkit headers are allowed).
# "name/" allows that folder and everything below it, "name" that folder's own files only, and
# "name/file.hpp" one file.
CORE = ("core/",)
# The types the seam shares with every portable group (never the runtime or the platform
# interface, which are built of those groups).
SEAM = ("shell/bridge.hpp", "shell/error.hpp", "shell/folders.hpp", "shell/keys.hpp",
        "shell/menu.hpp", "shell/service.hpp", "shell/version.hpp")
RULES = {
    "core": (CORE, False),
    "description": (CORE + ("description",), False),
    # The built-in services, the two services a desktop half completes, and the window's
    # features: each knows the core and the seam's shared types, none knows another group.
    "shell/builtin": (CORE + SEAM + ("shell/builtin",), False),
    "shell/services": (CORE + SEAM + ("shell/builtin", "shell/services"), False),
    "shell/window": (CORE + SEAM + ("shell/window",), False),
    "shell/injected": ((), False),
    "shell": (CORE + ("shell", "shell/builtin", "shell/services", "shell/window"), False),
    # The back end: its policy stays free of the toolkit (it may read the built-in services'
    # plain values, as the tray's bus forms do); its window features and services
    # bind the portable halves; the web-process extension shares only the messages, the
    # ownership helpers and the heap's pace with the application's side.
    "shell/gtk/policy": (CORE + SEAM + ("shell/builtin", "shell/gtk/policy"), False),
    "shell/gtk/webprocess": (CORE + ("shell/gtk/bridge_protocol.hpp", "shell/gtk/gobject.hpp",
                                     "shell/gtk/heap_sight.hpp", "shell/gtk/policy/heap_pace.hpp",
                                     "shell/gtk/webprocess"), True),
    "shell/gtk/services": (CORE + SEAM + ("shell/builtin", "shell/services", "shell/gtk",
                                          "shell/gtk/policy", "shell/gtk/services"), True),
    "shell/gtk/window": (CORE + SEAM + ("shell/window", "shell/gtk", "shell/gtk/policy",
                                        "shell/gtk/window"), True),
    "shell/gtk": (CORE + ("shell/", ), True),
    "app": (CORE + ("shell", "app", "description"), False),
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


def allowed(target, uses):
    folder = os.path.dirname(target)
    for use in uses:
        if use.endswith("/"):
            if target.startswith(use):
                return True
        elif use.endswith((".hpp", ".h")):
            if target == use:
                return True
        elif folder == use:
            return True
    return False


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
                uses, toolkit = RULES[name]
                with open(path, encoding="utf-8") as fh:
                    text = fh.read()
                for inc in INCLUDE.findall(text):
                    target = inc[1:-1]
                    if inc.startswith("<"):
                        if not toolkit and TOOLKIT.match(inc):
                            problems.append("%s includes the toolkit header %s" % (rel, inc))
                        continue
                    if target.startswith(GENERATED) or allowed(target, uses):
                        continue
                    problems.append("%s includes %s, which %s/ may not use" % (rel, inc, name))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
