#!/usr/bin/env bash
# Installs what is missing, builds, and writes a listing of FOLDER (or a selection file; default: the
# current folder) into OUTPUT (default: listing.html in the current folder), whose folder must exist; both
# are checked before anything is installed or built. The output type follows OUTPUT's extension: .html or
# .htm, .csv, .txt (or .xlsx), and OUTPUT keeps its name; anything else is HTML, with .html added.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$PWD}"
output="${2:-$PWD/listing.html}"
if [ ! -e "$folder" ]; then
  echo "Cannot list $folder: No such file or directory" >&2
  exit 2
fi
place="$(dirname -- "$output")"
if [ ! -e "$place" ]; then
  echo "Cannot write the listing $output: its folder $place does not exist" >&2
  exit 2
elif [ ! -d "$place" ]; then
  echo "Cannot write the listing $output: $place is not a folder" >&2
  exit 2
fi
case "${output,,}" in
  *.csv) type=1414 ;;
  *.txt) type=1411 ;;
  *.xlsx) type=1713 ;;
  *) type=1413 ;;
esac
"$root/scripts/install-deps.sh" --build-only
"$root/scripts/build.sh" am_program
"$root/build/bin/ambrelon" -l "$folder" "$output" -c "$type=1"
