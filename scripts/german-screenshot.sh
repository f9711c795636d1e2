#!/bin/sh
# Takes docs/main-window-german.png: the built program in German under Xvfb, its Language menu opened by
# a click on the menu title (the window sits in the middle of a 1280x1024 screen).
# Usage: scripts/german-screenshot.sh BUILD_DIR OUTPUT_PNG   (needs xvfb, xdotool and imagemagick)
set -e
build=$(cd "$1" && pwd)
out=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/.config xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$1/bin/ambrelon" -j German & pid=$!
  sleep 6
  xdotool mousemove 150 154 click 1
  sleep 2
  import -window root "$2"
  kill $pid' sh "$build" "$out"
