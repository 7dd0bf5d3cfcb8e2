#!/usr/bin/env bash
# Prepares a folder to run the program on the embedded demo database: a fresh database with planned courses around
# today, the pictures, the templates and the settings file. The program is started in that folder.
#   scripts/prepare-demo.sh DIR [BUILD]    # BUILD: the build folder whose tools are used (default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo="${1:?folder of the demo}"
build="${2:-$root/build}"
mkdir -p "$demo/data" "$demo/templates" "$demo/badge" "$demo/bitmaps"
demo="$(cd "$demo" && pwd)"
build="$(cd "$build" && pwd)"
# Write-ahead files of an earlier database would not belong to the new one.
rm -f "$demo/data/training.sqlite-wal" "$demo/data/training.sqlite-shm"
"$build/src/vask-makedb" "$demo/data/training.sqlite" \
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
ApplicationPath=$build/src
[SysEnv]
CreateIcon=N
INI
