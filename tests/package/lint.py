#!/usr/bin/env python3
"""The standard checks a distribution's packager runs on a package, with nothing let through:

    lint.py lintian DEB                 lintian: no error, warning or informational tag
    lint.py hardened DEB TREE...        every ELF file is hardened (hardening-check) and stripped
                                        and holds no path of the given trees
    lint.py rpmlint RPM CONFIG          rpmlint with the project's settings: no message at all

Exits 77 (skipped) when the package has not been built or the tool is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def need(tool, package):
    if shutil.which(tool) is None:
        print("%s is not installed (scripts/deps.sh test)" % tool)
        sys.exit(SKIP)
    if not os.path.exists(package):
        print("not built (run cpack first):", package)
        sys.exit(SKIP)


def lintian(deb):
    need("lintian", deb)
    return subprocess.run(["lintian", "--fail-on", "error,warning,info", "--info", deb]).returncode


def elf_files(root):
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def hardening_checks_skipped():
    """The hardening-check tests that cannot apply here. Control-flow protection needs a C library
    built for it, which Debian 12's is not. Branch protection (BTI and pointer authentication) is
    an arm64 feature: newer hardening-check (Debian 13's) tests it on every architecture, and an
    amd64 program can never pass it."""
    skipped = ["--nocfprotection"]
    usage = subprocess.run(["hardening-check", "--help"], capture_output=True, text=True)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip()
    if "--nobranchprotection" in usage.stdout + usage.stderr and arch != "arm64":
        skipped.append("--nobranchprotection")
    return skipped


def hardened(deb, trees):
    need("hardening-check", deb)
    skipped = hardening_checks_skipped()
    problems = []
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "--extract", deb, root], check=True)
        elves = list(elf_files(root))
        if not elves:
            problems.append("no program in the package")
        for path in elves:
            shown = path[len(root):]
            r = subprocess.run(["hardening-check", *skipped, path], capture_output=True,
                               text=True)
            if r.returncode != 0:
                problems.append(r.stdout.replace(root, ""))
            sections = subprocess.run(["readelf", "--section-headers", "--wide", path],
                                      check=True, capture_output=True, text=True).stdout
            for unwanted in (".symtab", ".debug_info", ".comment"):
                if " %s " % unwanted in sections:
                    problems.append("%s: has a %s section" % (shown, unwanted))
            with open(path, "rb") as f:
                data = f.read()
            for tree in trees:
                if os.path.realpath(tree).encode() in data:
                    problems.append("%s: names the build's folder %s" % (shown, tree))
    for p in problems:
        print(p)
    return 1 if problems else 0


def rpmlint(rpm, config):
    need("rpmlint", rpm)
    return subprocess.run(["rpmlint", "--strict", "--config", config, rpm]).returncode


def main():
    check, package, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    if check == "lintian":
        return lintian(package)
    if check == "hardened":
        return hardened(package, rest)
    if check == "rpmlint":
        return rpmlint(package, rest[0])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
