#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing. Safe to repeat.
# With --build-only: only those of the "# Build" section (what building the program needs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
packages() {
  if [ "${1:-}" = "--build-only" ]; then
    sed -n '/^# Build/,/^# Tests/p' "$here/debian-packages.txt"
  else
    cat "$here/debian-packages.txt"
  fi
}
mapfile -t wanted < <(packages "${1:-}" | grep -v '^\s*#' | tr -s ' \t' '\n' | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The HTML listings' scripts are installed from the npm registry at build time.
if ! command -v npm >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq nodejs npm
fi
