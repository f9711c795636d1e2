#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in parallel: AM_JOBS limits the build's jobs and
# the tests run at once (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/jobs.sh")"
"$root/scripts/install-deps.sh"
python3 "$root/scripts/check-layers.py"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j "$jobs" --timeout 600
