#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in parallel: AM_JOBS limits the build's jobs and
# the tests run at once (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/jobs.sh")"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The layer check reads the include folders of the build's compile commands.
python3 "$root/scripts/check-layers.py" --build "$root/build"
cd "$root/build"
ctest --output-on-failure -j "$jobs" --timeout 600
