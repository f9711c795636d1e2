#!/usr/bin/env bash
# Installs what is missing, builds, and writes a listing of FOLDER into OUTPUT (default: listing.html).
# The output type follows OUTPUT's extension: .html, .csv, .txt (or .xlsx); anything else is HTML.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$PWD}"
output="${2:-$PWD/listing.html}"
case "${output,,}" in
  *.csv) type=1414 ;;
  *.txt) type=1411 ;;
  *.xlsx) type=1713 ;;
  *) type=1413 ;;
esac
"$root/scripts/install-deps.sh" --build-only
"$root/scripts/build.sh" am_program
"$root/build/bin/ambrelon" -l "$folder" "$output" -c "$type=1"
