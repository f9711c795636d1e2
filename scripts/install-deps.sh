#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing. Safe to repeat.
# With --build-only: only those of the "# Build" section (what building the program needs).
# When another process holds the package manager's locks (the automatic upgrades of a freshly booted
# machine), it waits for them, at most AM_APT_WAIT seconds (default 1800).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The packages of the list (with --build-only, those above its "# Tests" line), read without a pipeline
# of tools: the main command reads the list on every run.
wanted=()
while read -r -a words; do
  if [ "${1:-}" = "--build-only" ] && [ "${words[*]:0:2}" = "# Tests" ]; then
    break
  fi
  [ ${#words[@]} -eq 0 ] || [[ "${words[0]}" == \#* ]] || wanted+=("${words[@]}")
done <"$here/debian-packages.txt"
[ ${#wanted[@]} -gt 0 ] || exit 0
# One question to the package database for every package; it names those it does not know on stderr
# and then fails, which here only means that they are missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [ -n "${installed[$p]:-}" ] && continue
  # npm also comes inside other builds of nodejs (NodeSource's): a working npm command is enough.
  [ "$p" = npm ] && command -v npm >/dev/null 2>&1 && continue
  missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
wait_limit=${AM_APT_WAIT:-1800}

# Runs apt-get; while it fails because another process holds one of the package manager's locks (its
# message names the lock file in any language), waits and tries again. apt-get takes its locks before it
# changes anything, so a try that did not get them did nothing.
apt_get() {
  local errors waited=0
  errors=$(mktemp)
  while :; do
    if DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "$@" 2>"$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return 0
    fi
    local lock
    lock=$(grep -o -m1 -E '/var/(lib/dpkg/lock(-frontend)?|lib/apt/lists/lock|cache/apt/archives/lock)' \
      "$errors" || true)
    if [ -z "$lock" ] || [ "$waited" -ge "$wait_limit" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 100
    fi
    if [ "$waited" -eq 0 ]; then
      echo "Waiting for the package manager: another process holds $lock" \
        "(the automatic upgrades after a boot?); waiting at most ${wait_limit} s..." >&2
    elif [ $((waited % 60)) -eq 0 ]; then
      echo "Still waiting for the package manager ($waited s)..." >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
