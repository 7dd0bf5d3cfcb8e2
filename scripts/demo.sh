#!/usr/bin/env bash
# Makes a folder for running the program on the embedded demo database: a fresh database file with planned
# courses around today, the pictures, the word-processor templates and a VASK.INI naming them. Needs the build.
#   scripts/demo.sh FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo="${1:?folder of the demo}"

mkdir -p "$demo/data" "$demo/templates" "$demo/badge" "$demo/bitmaps"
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
