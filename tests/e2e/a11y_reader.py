#!/usr/bin/python3
"""Reads what a screen reader reads: the accessible tree of the application with process id PID,
over the accessibility bus (AT-SPI) that the session bus names. Prints one JSON object:

    {"applications": [[name, pid], ...],      every application registered on the bus
     "tree": [[depth, role, name, text], ...]}  the tree under the one with PID (empty without)

The tree goes through whatever the application embeds, such as a web view's content that another
process serves: the reader follows the references as a screen reader does.

    a11y_reader.py PID

Runs with Debian's python3 (it needs python3-gi and gir1.2-atspi-2.0)."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_NODES = 3000
MAX_DEPTH = 60


def text_of(accessible):
    """The accessible's own text (its Text interface), or None when it has none."""
    try:
        text = accessible.get_text_iface()
        if text is None:
            return None
        return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except Exception:  # noqa: BLE001 (the other side may be gone or refuse the interface)
        return None


def walk(accessible, depth, out):
    if len(out) >= MAX_NODES or depth > MAX_DEPTH:
        return
    try:
        role, name = accessible.get_role_name(), accessible.get_name()
        count = accessible.get_child_count()
    except Exception:  # noqa: BLE001
        return
    out.append([depth, role, name, text_of(accessible)])
    for i in range(count):
        try:
            child = accessible.get_child_at_index(i)
        except Exception:  # noqa: BLE001
            continue
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    applications, tree = [], []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            applications.append([app.get_name(), app.get_process_id()])
        except Exception:  # noqa: BLE001
            continue
        if applications[-1][1] == pid and not tree:
            walk(app, 0, tree)
    print(json.dumps({"applications": applications, "tree": tree}))


if __name__ == "__main__":
    main()
