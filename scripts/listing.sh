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
# The type of the listing written: an override pair among the options that checks another output type
# wins, as the last one given does.
written_type=$type
target=
for option in "$@"; do
  case "$option" in
    -c*) target=pairs ;;
    -r*) ;;
    -*) target= ;;
    *)
      if [ "$target" = pairs ] && [[ "$option" =~ ^(1411|1413|1414|1713|1585)=[[:space:]]*[+]?0*1([^0-9]|$) ]]; then
        written_type=${BASH_REMATCH[1]}
      fi
      ;;
  esac
done
"$root/scripts/install-deps.sh" --build-only
"$root/scripts/build.sh" am_program
"$root/build/bin/ambrelon" -c "$type=1" -l "$folder" "$output" "$@"

if [ "$written_type" = 1585 ]; then
  echo "Listing written to the database table $output"
  exit 0
fi
# The name the program gave the listing: the type's extension is added to a name without it, unless the
# name stands for a FIFO or a device, or leads through /proc (/dev/stdout, /dev/fd/N); such a listing is
# named on standard error, away from what may be the listing itself.
written="$output"
report=1
name="$output"
for _ in {1..40}; do
  folder_of_name=.
  [[ "$name" != */* ]] || folder_of_name="${name%/*}/"
  [[ "$(realpath -m -- "$folder_of_name")/" != /proc/* ]] || report=2
  [ -L "$name" ] || break
  link="$(readlink -- "$name")"
  [[ "$link" == /* ]] || link="$folder_of_name/$link"
  name="$link"
done
if [ -e "$output" ] && [ ! -f "$output" ] && [ ! -d "$output" ]; then
  report=2
fi
if [ "$report" = 1 ]; then
  case "$written_type" in
    1411) extensions=(.txt) ;;
    1414) extensions=(.csv) ;;
    1713) extensions=(.xlsx) ;;
    *) extensions=(.html .htm) ;;
  esac
  found=
  for extension in "${extensions[@]}"; do
    [[ "${output,,}" != *"$extension" ]] || found=yes
  done
  [ -n "$found" ] || written="$output${extensions[0]}"
fi
echo "Listing written to $written" >&"$report"
