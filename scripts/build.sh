#!/usr/bin/env bash
# Configures and builds into build/ (Ninja): every target, or only the targets given. Every caller shares
# one configuration: a build of every target configures the tests (AM_BUILD_TESTS), which then stay; a build
# of given targets leaves an existing configuration as it is and configures a new build/ without the tests,
# so that their packages need not be installed. CMake configures only a build/ that has no configuration yet
# or lacks the tests that a build of every target needs; after that the build runs CMake again by itself
# when a CMakeLists.txt, a cmake/ file, the package list or a source folder's list of files changes (a file
# added, removed or renamed, not a file saved). A build with nothing to do prints nothing, also after a source
# folder changed without its list changing (an editor's swap file made and removed, a touch). Two builds at once
# take turns (a lock in build/). AM_JOBS limits the parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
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
tests=()
if [ ! -f "$build/build.ninja" ]; then
  if [ ${#targets[@]} -eq 0 ]; then
    tests=(-DAM_BUILD_TESTS=ON)
  elif [ ! -f "$build/CMakeCache.txt" ]; then
    tests=(-DAM_BUILD_TESTS=OFF)
  fi
  configure=yes
elif [ ${#targets[@]} -eq 0 ] && ! grep -qx 'AM_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  tests=(-DAM_BUILD_TESTS=ON)
  configure=yes
fi
if [ -n "${configure:-}" ]; then
  echo "Configuring the build in $build..." >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
fi
# Ninja's dry run says whether anything is to be done; only then does the build run and show its progress.
plan="$(cd "$build" && ninja -n -- "$@" 2>&1)" || plan=
if [ "$plan" != "ninja: no work to do." ]; then
  # A source folder that changed makes the build check the lists of source files again (am_glob), and the
  # dry run cannot tell whether a list changed: the check runs first, on its own, and says nothing where
  # it found every list as it was (a swap file made and removed, a touch), so that a build with nothing
  # else to do prints nothing. What else it did (CMake run again, a failure) is shown.
  status=0
  checked="$(cd "$build" && ninja -- am_glob_lists 2>&1)" || status=$?
  if [ "$status" -ne 0 ] || grep -qv -e '^\[[0-9]*/[0-9]*\] Checking the lists of source files$' \
    -e '^ninja: no work to do\.$' <<<"$checked"; then
    printf '%s\n' "$checked"
  fi
  [ "$status" -eq 0 ] || exit "$status"
  plan="$(cd "$build" && ninja -n -- "$@" 2>&1)" || plan=
fi
[ "$plan" != "ninja: no work to do." ] || exit 0
jobs="$("$root/scripts/jobs.sh")"
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
