#!/usr/bin/env python3
"""The description generator refuses a description that sets a field nothing reads to another
value than the one this system gives it, naming the field and the file, and writes nothing.

    embed_test.py VELORAN_EMBED SOURCE_ROOT
"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

EMBED = None
ROOT = None

# Each field nothing reads, and a value that would ask for something this system does not do.
REFUSED = [
    ("app.windows", [{"label": "main"}]),
    ("app.tray_icon", True),
    ("app.private_window_api", True),
    ("app.linux_app_id_from_identifier", True),
    ("security.content_security_policy", "default-src 'self'"),
    ("security.freeze_prototype", True),
    ("security.local_file_protocol", True),
    ("security.local_file_paths", ["documents"]),
    ("security.page_isolation", True),
    ("security.capabilities", ["main"]),
    ("security.extra_response_headers", {"X-Frame-Options": "DENY"}),
    ("build.dev_server_url", "http://localhost:5173"),
    ("packaging.active", False),
    ("packaging.formats", "deb"),
    ("service_settings", {"opener": "{}"}),
    ("package.authors", "Someone Else"),
    ("package.package_name", "veloran-other"),
]


def shipped(variant):
    with open(os.path.join(ROOT, "description", variant + ".json"), encoding="utf-8") as f:
        d = json.load(f)
    # The copy lives elsewhere: its page folder is named from the source tree.
    folder = os.path.join(ROOT, "description", d["build"]["page_folder"])
    d["build"]["page_folder"] = os.path.normpath(folder)
    return d


def set_field(d, dotted, value):
    *parents, last = dotted.split(".")
    for p in parents:
        d = d[p]
    d[last] = value


class Embed(unittest.TestCase):
    def run_embed(self, description):
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "variant.json")
            out = os.path.join(tmp, "description_data.cpp")
            with open(source, "w", encoding="utf-8") as f:
                json.dump(description, f)
            run = subprocess.run(
                [EMBED, "description", "--variant", "calendar", "--source", source, "--root",
                 ROOT, "--workspace-origin", "https://ws.example.com", "--out", out],
                capture_output=True, text=True, timeout=120)
            return run, source, os.path.exists(out)

    def test_the_shipped_descriptions_are_accepted(self):
        for variant in ("calendar", "chat", "workspace"):
            with self.subTest(variant):
                run, _, written = self.run_embed(shipped(variant))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(written)

    def test_each_unread_field_with_another_value_is_refused(self):
        for field, value in REFUSED:
            with self.subTest(field):
                d = shipped("calendar")
                set_field(d, field, value)
                run, source, written = self.run_embed(d)
                self.assertNotEqual(run.returncode, 0)
                self.assertFalse(written)
                self.assertIn(source, run.stderr)
                self.assertIn(field + " is " + json.dumps(value, separators=(",", ":")),
                              run.stderr)

    def test_every_refused_field_is_named_at_once(self):
        d = shipped("calendar")
        for field, value in REFUSED:
            set_field(d, field, value)
        run, _, written = self.run_embed(d)
        self.assertNotEqual(run.returncode, 0)
        self.assertFalse(written)
        for field, _ in REFUSED:
            self.assertIn("\n  " + field + " is ", run.stderr)

    def test_a_field_left_out_sets_nothing(self):
        d = shipped("calendar")
        del d["app"]["private_window_api"]
        run, _, written = self.run_embed(d)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(written)


if __name__ == "__main__":
    EMBED, ROOT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
