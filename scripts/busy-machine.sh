#!/usr/bin/env bash
# Runs a command on a machine made busy: a CPU hog for each core, and a loop of small synchronous disk writes in
# FOLDER (which slows every flush of a database server whose files are on the same disk, its COMMITs included).
#   scripts/busy-machine.sh FOLDER COMMAND [ARGS...]
# The hogs end with the command; its exit status is the script's.
set -uo pipefail
folder="${1:?folder for the disk writes}"
shift
[ $# -gt 0 ] || { echo "usage: $0 FOLDER COMMAND [ARGS...]" >&2; exit 2; }
mkdir -p "$folder"

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -f "$folder/busy-machine.dsync"
}
trap stop EXIT

for _ in $(seq 1 "$(nproc)"); do
  yes >/dev/null &
  pids+=("$!")
done
(
  while :; do
    dd if=/dev/zero of="$folder/busy-machine.dsync" bs=4k count=1 oflag=dsync status=none
  done
) &
pids+=("$!")

"$@"
