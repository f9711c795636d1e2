#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in parallel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The layer check reads the include folders of the build's compile commands.
python3 "$root/scripts/check-layers.py" --build "$root/build"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
