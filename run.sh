#!/usr/bin/env bash
# Builds the program and starts it on the embedded demo database. Arguments go to the program, for example:
#   ./run.sh /USERID=JSMITH /SHOWCALENDAR
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

demo="$root/build/demo"
mkdir -p "$demo/data" "$demo/templates" "$demo/badge" "$demo/bitmaps"
# A fresh demo database each run, with planned courses around today.
"$root/build/src/vask-makedb" "$demo/data/training.sqlite" \
  "$root/db/schema.sqlite.sql" "$root/db/demo/demo.sql" --blobs "$root/db/demo/blobs.txt"
cp "$root/db/demo/images/logo.jpg" "$demo/bitmaps/"
cp "$root/db/demo/images/TrainBadge.JPG" "$demo/badge/"
if compgen -G "$root/db/demo/templates/*" >/dev/null; then cp -r "$root/db/demo/templates/." "$demo/templates/"; fi
cat > "$demo/VASK.INI" <<INI
[Database]
DBtype=Access
Database=$demo/data/training.sqlite
[DataPaths]
DataPath=$demo/data
FLOWpath=$demo/data
BitmapPath=$demo/bitmaps
BlankTemplate=$demo/templates
Badgepath=$demo/badge
ApplicationPath=$root/build/src
[SysEnv]
CreateIcon=N
INI

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$root/build/src/training-module" "$@"
fi
exec "$root/build/src/training-module" "$@"
