#!/usr/bin/env bash
# Installs what is missing, builds, and writes a listing of FOLDER into OUTPUT (default: listing.html).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$PWD}"
output="${2:-$PWD/listing.html}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/build/bin/ambrelon" -l "$folder" "$output"
