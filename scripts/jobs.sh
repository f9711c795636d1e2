#!/usr/bin/env bash
# Prints the number of parallel jobs for the build and the tests: AM_JOBS when it is a whole number of at
# least 1, else the number of cores.
set -euo pipefail
jobs=${AM_JOBS:-}
if [ -z "$jobs" ]; then
  nproc
elif [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$jobs"
else
  echo "AM_JOBS must be a whole number of at least 1, not \"$jobs\"" >&2
  exit 2
fi
