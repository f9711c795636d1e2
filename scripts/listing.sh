#!/usr/bin/env bash
# Usage: scripts/listing.sh [FOLDER [OUTPUT [OPTION...]]]
# Installs what is missing, builds, and writes a listing of FOLDER (or a selection file; default: the
# current folder) into OUTPUT (default: listing.html in the current folder), whose folder must exist; both
# are checked before anything is installed or built. The output type follows OUTPUT's extension: .html or
# .htm, .csv, .txt (or .xlsx), and OUTPUT keeps its name; anything else is HTML, with .html added. Every
# OPTION after OUTPUT goes to the program as it is, e.g. -c 1520=1 (text listings: columns as wide as their
# widest cell, so that no name is cut), -c 1252=0 (no thousands separator), -j German, -r. With nothing to
# build, the one line it prints names the listing the program says it wrote.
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

# The program says what it wrote once the listing is in place, on a pipe of this command's own that has no
# name another user could open: "file" and the output as named, with the extension of the type written
# added where the options changed the type, or "table" where it stored the rows in a database table (the
# one listing that is no file), each part ended by a NUL. The line names what it said, whatever other files
# changed meanwhile.
exec {said}<> <(:)
AMBRELON_WRITTEN_FD=$said "$root/build/bin/ambrelon" -c "$type=1" -l "$folder" "$output" "$@"
printf 'end\0' >&"$said"
kind=
written=
IFS= read -r -d '' -u "$said" kind
if [ "$kind" = file ]; then
  IFS= read -r -d '' -u "$said" written
fi
exec {said}>&-
case "$kind" in
  table)
    echo "Listing written to the database table $output"
    exit 0
    ;;
  file) ;;
  *)
    echo "The program did not say which listing it wrote" >&2
    exit 3
    ;;
esac
# A listing that is no regular file, or is this command's own standard output (/dev/stdout), is named on
# standard error, away from what may be the listing itself.
if [ -f "$written" ] && ! [ "$written" -ef /dev/stdout ]; then
  echo "Listing written to $written"
else
  echo "Listing written to $written" >&2
fi
