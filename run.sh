#!/usr/bin/env bash
# Builds the program and starts it on the embedded demo database. Arguments go to the program, for example:
#   ./run.sh /USERID=JSMITH /SHOWCALENDAR
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

demo="$root/build/demo"
# A fresh demo database each run, with planned courses around today.
"$root/scripts/demo.sh" "$demo"

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A virtual display of its own. The server picks a free display number itself and writes it once it takes
  # connections (-displayfd): choosing the number here first, as "xvfb-run -a" does, lets two start-ups at the same
  # moment pick the same number, and the program that loses cannot open its display and aborts.
  xrun="$(mktemp -d /tmp/vask-x.XXXXXX)"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$xrun/display" >"$xrun/server.log" 2>&1 &
  xpid=$!
  trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$xrun"' EXIT
  for _ in $(seq 1 100); do
    [ -s "$xrun/display" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$xrun/display" ] || { echo "The virtual display could not be started:" >&2; cat "$xrun/server.log" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$xrun/display")" "$root/build/src/training-module" "$@"
  exit
fi
exec "$root/build/src/training-module" "$@"
