#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in parallel: AM_JOBS limits the build's jobs and
# the tests run at once (default: every core). The run fails when the tests leave anything in their
# temporary folder or change the kernel's fs.protected_symlinks (scripts/run-ctest.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/jobs.sh")"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The layer check reads the include folders of the build's compile commands.
python3 "$root/scripts/check-layers.py" --build "$root/build"
cd "$root/build"
"$root/scripts/run-ctest.sh" --output-on-failure -j "$jobs" --timeout 600
