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
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$root/build/src/training-module" "$@"
fi
exec "$root/build/src/training-module" "$@"
