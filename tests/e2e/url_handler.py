#!/usr/bin/env python3
"""A recording default handler for web, mail and phone addresses: appends its arguments, as
one JSON line, to the file named by its first argument."""
import json
import sys

with open(sys.argv[1], "a", encoding="utf-8") as f:
    f.write(json.dumps(sys.argv[2:]) + "\n")
