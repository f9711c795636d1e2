#!/usr/bin/env bash
# Usage: scripts/listing.sh [FOLDER [OUTPUT [OPTION...]]]
# Installs what is missing, builds, and writes a listing of FOLDER (or a selection file; default: the
# current folder) into OUTPUT (default: listing.html in the current folder), whose folder must exist; both
# are checked before anything is installed or built. The output type follows OUTPUT's extension: .html or
# .htm, .csv, .txt (or .xlsx), and OUTPUT keeps its name; anything else is HTML, with .html added. Every
# OPTION after OUTPUT goes to the program as it is, e.g. -c 1520=1 (text listings: columns as wide as their
# widest cell, so that no name is cut), -c 1252=0 (no thousands separator), -j German, -r. With nothing to
# build, the one line it prints names the listing written.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$PWD}"
output="${2:-$PWD/listing.html}"
shift $(($# < 2 ? $# : 2))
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

# The listing is named from what the program wrote, since the options and the configuration may change
# its type: OUTPUT itself, or OUTPUT with the extension of the type written added. Each of those names
# that leads to a file is looked at (device, inode, change time) before the run and after it; the first
# whose look changed names the listing. Where none changed, the program wrote into a FIFO or a device at
# OUTPUT, or stored the rows in a database table (the one listing that is no file).
names=("$output" "$output.html" "$output.csv" "$output.txt" "$output.xlsx")
look() {
  if [ -e "$1" ]; then stat -L --printf '%d %i %z' -- "$1"; fi
}
before=()
for name in "${names[@]}"; do
  before+=("$(look "$name")")
done
"$root/build/bin/ambrelon" -c "$type=1" -l "$folder" "$output" "$@"

written=
for i in "${!names[@]}"; do
  if [ "$(look "${names[$i]}")" != "${before[$i]}" ]; then
    written="${names[$i]}"
    break
  fi
done
if [ -z "$written" ] && { [ ! -e "$output" ] || [ -f "$output" ]; }; then
  echo "Listing written to the database table $output"
  exit 0
fi
written="${written:-$output}"
# A listing that is no regular file, or is this command's own standard output (/dev/stdout), is named on
# standard error, away from what may be the listing itself.
if [ -f "$written" ] && ! [ "$written" -ef /dev/stdout ]; then
  echo "Listing written to $written"
else
  echo "Listing written to $written" >&2
fi
