#!/bin/sh
# Takes docs/options-html-page.png: the main window with the HTML options page shown, for an HTML listing
# with links, an external style sheet and the Header element chosen, on a virtual display.
# Needs xvfb-run (xvfb), xdotool and import (imagemagick); they are not part of the build or the tests.
# Usage: scripts/screenshot-html-page.sh [OUTPUT.png]   (build folder: $AM_BUILD_DIR, default build/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AM_BUILD_DIR:-$root/build}
out=${1:-$root/docs/options-html-page.png}

if [ -z "${AM_SCREENSHOT_INNER:-}" ]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" >/dev/null || { echo "screenshot-html-page.sh: $tool is missing" >&2; exit 2; }
    done
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
    cmake --build "$build" --target ambrelon >/dev/null
    mkdir -p "$(dirname "$out")"
    AM_SCREENSHOT_INNER=1 AM_BUILD_DIR=$build exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

work=$(mktemp -d /tmp/ambrelon-html.XXXXXX)
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -p "$work/home" "$work/config"

HOME=$work/home XDG_CONFIG_HOME=$work/config "$build/bin/ambrelon" -c 1413=1 -c 1416=1 -c 1417=1 -c 1421=1 \
    -c 1422=/home/user/styles/listing.css -c 1251=1 >/dev/null 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'Ambrelon' | head -n 1)
sleep 1
# Focus the options pane; Ctrl+Tab moves from the first tab to the ninth, HTML.
xdotool mousemove --window "$window" 600 300 click 1
sleep 0.3
for _ in 1 2 3 4 5 6 7 8; do
    xdotool key ctrl+Tab
    sleep 0.15
done
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "screenshot-html-page.sh: wrote $out"
