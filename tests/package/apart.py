#!/usr/bin/env python3
"""Fails unless the given .deb packages can be installed side by side: no file is in two of them,
and every file of a package is named after it (its package name, as a folder or the start of the
file's name, or, for the desktop's files, the identifier its one desktop entry carries), so that a
package added later cannot clash either.

    apart.py DEB...        (exits 77, skipped, when a package has not been built)
"""
import os
import subprocess
import sys


def files_of(deb):
    """The paths of the regular files and links in `deb`, without the leading "."."""
    out = subprocess.run(["dpkg-deb", "--contents", deb], check=True, capture_output=True,
                         text=True).stdout
    paths = []
    for line in out.splitlines():
        fields = line.split(None, 5)
        mode, path = fields[0], fields[5].split(" -> ")[0]
        if not mode.startswith("d"):
            paths.append(path[1:] if path.startswith(".") else path)
    return paths


def main():
    debs = sys.argv[1:]
    missing = [d for d in debs if not os.path.exists(d)]
    if missing:
        print("not built (run cpack first):", " ".join(missing))
        return 77
    problems = []
    owner = {}
    for deb in debs:
        name = subprocess.run(["dpkg-deb", "--field", deb, "Package"], check=True,
                              capture_output=True, text=True).stdout.strip()
        paths = files_of(deb)
        entries = [p for p in paths if p.startswith("/usr/share/applications/")]
        if len(entries) != 1 or not entries[0].endswith(".desktop"):
            problems.append("%s: desktop entries %s, want one" % (name, entries))
            continue
        identifier = os.path.basename(entries[0])[:-len(".desktop")]
        for path in paths:
            if path in owner:
                problems.append("%s is in both %s and %s" % (path, owner[path], name))
            owner[path] = name
            if (name not in path.split("/")
                    and not os.path.basename(path).startswith((identifier + ".", name + "."))):
                problems.append("%s: %s is named after neither %s nor %s" % (
                    name, path, name, identifier))
        print("%s: %d files" % (name, len(paths)))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
