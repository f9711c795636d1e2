#!/usr/bin/env bash
# Runs ctest in the current build folder (arguments go to ctest) and fails when the tests did not leave the
# machine as they found it: ctest runs with TMPDIR on a fresh folder of /tmp's kind (sticky, writable by
# every user, for the tests that act as another user), which must be empty afterwards; and the kernel's
# fs.protected_symlinks, which some tests raise, must never be lower than before while they run and must
# hold the value it had before afterwards. What was left is listed and removed.
set -uo pipefail
setting=/proc/sys/fs/protected_symlinks
# The machine's own value, read while no test holds it raised: a test's holder locks the setting's file
# (tests/support/protected_symlinks.h), also one of another run.
machine_value() {
  flock -s -w 900 "$setting" cat "$setting" 2>/dev/null || cat "$setting" 2>/dev/null || echo unreadable
}
before="$(machine_value)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/am-ctest-XXXXXX")" || exit 1
chmod 1777 "$tmp"
# The lowest value seen while the tests run, sampled ten times a second, goes to $lowered.
lowered="$(mktemp "${TMPDIR:-/tmp}/am-ctest-setting-XXXXXX")" || exit 1
watcher=
if [[ "$before" =~ ^[0-9]+$ ]]; then
  (
    while read -r value <"$setting"; do
      if [[ "$value" =~ ^[0-9]+$ ]] && [ "$value" -lt "$before" ]; then
        echo "$value" >"$lowered"
        break
      fi
      sleep 0.1
    done
  ) &
  watcher=$!
fi
TMPDIR="$tmp" ctest "$@"
status=$?

if [ -n "$watcher" ]; then
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
fi
if [ -s "$lowered" ]; then
  echo "The tests lowered $setting to $(cat "$lowered") while they ran; it was $before." >&2
  status=1
fi
rm -f "$lowered"

after="$(machine_value)"
if [ "$after" != "$before" ]; then
  echo "The tests left $setting at $after; it was $before before them." >&2
  status=1
fi
# Each entry left, with the first few paths inside it (enough to tell which test made it).
left="$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%P\n' 2>/dev/null | LC_ALL=C sort)"
if [ -n "$left" ]; then
  echo "The tests left these in their temporary folder $tmp (now removed):" >&2
  while IFS= read -r entry; do
    echo "  $entry"
    find "$tmp/$entry" -mindepth 1 -maxdepth 3 -printf '    %P\n' 2>/dev/null | LC_ALL=C sort | head -n 3
  done <<<"$left" | cat -v >&2
  status=1
fi
# Folders left without permissions get them back so that they can go.
chmod -R u+rwx "$tmp" 2>/dev/null
rm -rf "$tmp"
exit "$status"
