#!/usr/bin/env bash
# Usage: bench/listing_script_cost.sh [FOLDER [ROUNDS [OPTION...]]] (default: /usr/share/doc, 5 rounds)
# Times the main command, scripts/listing.sh, against the built program's own run of the same listing
# (FOLDER into an HTML file, with the OPTIONs), the two interleaved round by round, once the program is
# built and nothing is missing: what the script costs over the program is its package check, its build
# check and itself. Prints each round's wall times and the medians.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-/usr/share/doc}"
rounds="${2:-5}"
shift $(($# < 2 ? $# : 2))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Builds and installs what is missing first, so that the rounds measure a script with nothing to do.
"$root/scripts/listing.sh" "$folder" "$work/warm.html" "$@" >/dev/null

seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo "${start/./} ${end/./}" | awk '{ printf "%.3f", ($2 - $1) / 1e6 }'
}
median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

program=()
script=()
printf '%-6s %10s %10s\n' round program script
for round in $(seq "$rounds"); do
  p=$(seconds "$root/build/bin/ambrelon" -c 1413=1 -l "$folder" "$work/program.html" "$@")
  s=$(seconds "$root/scripts/listing.sh" "$folder" "$work/script.html" "$@")
  program+=("$p")
  script+=("$s")
  printf '%-6s %9ss %9ss\n' "$round" "$p" "$s"
done
mp=$(median "${program[@]}")
ms=$(median "${script[@]}")
printf 'median %9ss %9ss  the script costs %ss more\n' "$mp" "$ms" "$(awk -v a="$ms" -v b="$mp" 'BEGIN { printf "%.3f", a - b }')"
