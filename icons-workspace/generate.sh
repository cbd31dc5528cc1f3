#!/usr/bin/env bash
# Regenerates the Veloran (full workspace) icons from icon.svg (see scripts/icons.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/../scripts/icons.sh" "$here"
