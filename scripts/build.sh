#!/usr/bin/env bash
# Configures and builds into build/ (Ninja): every target with the tests, or only the targets given (the
# tests then are not configured, so that their packages need not be installed). AM_JOBS limits the
# parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/jobs.sh")"
tests=ON
targets=()
for t in "$@"; do
  targets+=(--target "$t")
  tests=OFF
done
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_BUILD_TESTS=$tests >/dev/null
cmake --build "$root/build" --parallel "$jobs" "${targets[@]}"
