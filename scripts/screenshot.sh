#!/bin/sh
# Takes the screenshots of docs/screenshots/ on a 1366x768 virtual display, each window started with a
# fresh configuration folder (a first start):
#   main-window.png       the main window as it first opens
#   options-page.png      the HTML options page
#   progress-hashing.png  the progress dialog while a large file's checksums are computed
#   explorer-mode.png     an Explorer-mode HTML listing as a browser opens it (headless Chromium)
# With AM_SCREENSHOT_LANGUAGE=German (any language file's name) the windows are started in that language
# and the names end in "-german": main-window, options-page and progress-hashing, and about-german.png,
# the About box; the listing shot is left out.
# Needs xvfb-run (xvfb), xdotool, import (imagemagick) and chromium, which the test packages of
# scripts/debian-packages.txt install.
# Usage: [AM_SCREENSHOT_LANGUAGE=NAME] scripts/screenshot.sh [OUTPUT_FOLDER]
#        (build folder: $AM_BUILD_DIR, default build/)
set -eu
language=${AM_SCREENSHOT_LANGUAGE:-}
suffix=
[ -z "$language" ] || suffix=-$(printf '%s' "$language" | tr 'A-Z' 'a-z')
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AM_BUILD_DIR:-$root/build}
out=${1:-$root/docs/screenshots}

if [ -z "${AM_SCREENSHOT_INNER:-}" ]; then
    for tool in xvfb-run xdotool import chromium; do
        command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 2; }
    done
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
    cmake --build "$build" --target ambrelon >/dev/null
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    AM_SCREENSHOT_INNER=1 AM_BUILD_DIR=$build exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$out"
fi

work=$(mktemp -d /tmp/ambrelon-shots.XXXXXX)
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The folder to list is the home folder, the first item of the folder tree. The disk image is sparse:
# large enough that its checksums take a while, yet it takes no room.
home=$work/home
mkdir -p "$home/Documents" "$home/Music/Live" "$home/Pictures" "$home/Images"
printf 'Quarterly report draft\n' >"$home/Documents/report.txt"
printf 'item,amount\nrent,900\nfood,350\n' >"$home/Documents/budget.csv"
head -c 48000 /dev/zero >"$home/Music/Live/track01.flac"
head -c 12000 /dev/zero >"$home/Pictures/beach.png"
printf 'Photos of the summer\n' >"$home/Pictures/readme.md"
printf 'buy milk\n' >"$home/todo.txt"
truncate -s 6G "$home/Images/backup-2026.img"
find "$home" -exec touch -d '2026-12-01 09:30' {} +

# Starts the program on a fresh configuration with the given switches and waits for its window.
start() {
    rm -rf "$work/config"
    mkdir -p "$work/config"
    if [ -n "$language" ]; then
        set -- -j "$language" "$@"
    fi
    HOME=$home XDG_CONFIG_HOME=$work/config "$build/bin/ambrelon" "$@" >/dev/null 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name ' - Ambrelon v' | head -n 1)
    sleep 1.5
}
stop() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}
# The main window's rectangle (with what lies over it) into a PNG.
shot() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    name=${1%.png}$suffix.png
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out/$name"
    echo "screenshot.sh: wrote $out/$name"
}

start
shot main-window.png
stop

# The About box: the last item of the Help menu, the fifth menu.
if [ -n "$language" ]; then
    start
    xdotool mousemove --window "$window" 700 200 click 1
    sleep 0.3
    xdotool key alt+h
    sleep 0.3
    xdotool key Up Return
    sleep 1
    shot about.png
    xdotool key Escape
    stop
fi

# The HTML page: Ctrl+Tab from the first tab to the ninth.
start -c 1413=1 -c 1416=1 -c 1417=1
xdotool mousemove --window "$window" 700 200 click 1
sleep 0.3
for _ in 1 2 3 4 5 6 7 8; do
    xdotool key ctrl+Tab
    sleep 0.15
done
sleep 0.5
shot options-page.png
stop

# Whirlpool and both SHA-3 checksums of the home folder: tick Home in the folder tree, refresh (F5).
start -c 1548=1 -c 1718=1 -c 1717=1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" 100 $((HEIGHT / 2)) click 1
sleep 0.3
xdotool key Home space
sleep 0.3
xdotool key F5
sleep 4
shot progress-hashing.png
xdotool key Escape
stop

[ -z "$language" ] || exit 0

# An Explorer-mode listing written from the command line (no window), opened by headless Chromium.
listing=$work/listing/explorer.html
mkdir -p "$work/listing" "$work/config"
env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$work/config" "$build/bin/ambrelon" -c 1413=1 -c 1685=1 \
    -l "$home" "$listing" >/dev/null 2>&1
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1366,768 \
    --screenshot="$out/explorer-mode.png" "file://$listing" >/dev/null 2>&1
echo "screenshot.sh: wrote $out/explorer-mode.png"
