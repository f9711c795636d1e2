#!/bin/sh
# Takes docs/main-window.png: the main window after a preview and a print preview of a small folder, on a
# virtual display.
# Needs Xvfb (xvfb), xdotool and import (imagemagick); they are not part of the build or the tests.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (build folder: $AM_BUILD_DIR, default build/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AM_BUILD_DIR:-$root/build}
out=${1:-$root/docs/main-window.png}
display=:${AM_DISPLAY:-57}

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 2; }
done
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target ambrelon >/dev/null

work=$(mktemp -d /tmp/ambrelon-demo.XXXXXX)
xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The folder to list becomes the home folder, the first item of the folder tree.
home=$work/home
mkdir -p "$home/Documents" "$home/Music/Live" "$home/Pictures" "$work/config"
printf 'Quarterly report draft\n' >"$home/Documents/report.txt"
printf 'item,amount\nrent,900\nfood,350\n' >"$home/Documents/budget.csv"
head -c 48000 /dev/zero >"$home/Music/Live/track01.flac"
head -c 12000 /dev/zero >"$home/Pictures/beach.png"
printf 'Photos of the summer\n' >"$home/Pictures/readme.md"
printf 'buy milk\n' >"$home/todo.txt"
find "$home" -exec touch -d '2026-12-01 09:30' {} +

Xvfb "$display" -screen 0 1024x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
i=0
until xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -lt 50 ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done

HOME=$home XDG_CONFIG_HOME=$work/config "$build/bin/ambrelon" >/dev/null 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name ' - Ambrelon v' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# Focus the folder tree, tick its first item (Home) and refresh the preview (F5).
xdotool mousemove --window "$window" 100 400 click 1
sleep 0.3
xdotool key Home space
sleep 0.3
xdotool key F5
sleep 3
# Print preview (File menu), looked at a while and closed: the window stays as the preview left it.
xdotool key alt+f v
sleep 2
xdotool key Escape
sleep 1
mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "screenshot.sh: wrote $out"
