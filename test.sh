#!/usr/bin/env bash
# Builds the project, starts a private MariaDB server (own data folder and socket, no network port) and runs every
# test with ctest. Exits with ctest's status.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

run="$(mktemp -d /tmp/vask-db.XXXXXX)"
stop_server() {
  "$root/scripts/test-server.sh" stop "$run"
  rm -rf "$run"
}
trap stop_server EXIT
sock="$("$root/scripts/test-server.sh" start "$run")"

export VASK_TEST_MARIADB_SOCKET="$sock"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
exit $status
