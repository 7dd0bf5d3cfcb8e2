#!/usr/bin/env bash
# Pictures of every window of the program, opened offscreen on a fresh demo database, saved as PNG files into
# FOLDER (made when missing). The user is JSMITH, a manager with planned courses, requests and a history, unless
# another demo user is named.
#   scripts/shots.sh FOLDER [USERID]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?folder for the pictures}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

if [ -f "$root/build/build.ninja" ] || [ -f "$root/build/Makefile" ]; then
  cmake --build "$root/build" --target vask-shots vask-makedb >/dev/null
else
  "$root/scripts/build.sh"
fi

run="$(mktemp -d /tmp/vask-shots.XXXXXX)"
trap 'rm -rf "$run"' EXIT
"$root/scripts/demo.sh" "$run"
# A screen of 1280 by 800 at 96 dots per inch, without window frames, so that maximised windows have one size.
cat > "$run/screen.json" <<JSON
{"windowFrameMargins": false,
 "screens": [{"name": "S", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96,
              "dpr": 1}]}
JSON
mkdir -p "$run/tmp"
cd "$run"
TEMP="$run/tmp" QT_QPA_PLATFORM="offscreen:configfile=$run/screen.json" \
  "$root/build/src/vask-shots" "$out" ${2:+"$2"}
