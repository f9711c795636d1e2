#!/usr/bin/env bash
# Configures and builds into build/ (Ninja): every target, or only the targets given. Every caller shares
# one configuration: a build of every target configures the tests (AM_BUILD_TESTS), which then stay; a build
# of given targets leaves an existing configuration as it is and configures a new build/ without the tests,
# so that their packages need not be installed. Two builds at once take turns (a lock in build/). AM_JOBS
# limits the parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$("$root/scripts/jobs.sh")"
build="$root/build"
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
mkdir -p "$build"
exec 9>>"$build/.build-lock"
if ! flock -n 9; then
  echo "Waiting for another build in $build to end..." >&2
  flock 9
fi
settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ ${#targets[@]} -eq 0 ]; then
  settings+=(-DAM_BUILD_TESTS=ON)
elif [ ! -f "$build/CMakeCache.txt" ]; then
  settings+=(-DAM_BUILD_TESTS=OFF)
fi
cmake -S "$root" -B "$build" -G Ninja "${settings[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
