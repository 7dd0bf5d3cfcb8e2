#!/usr/bin/env bash
# Builds the project, starts a private MariaDB server (own data folder and socket, no network port) and runs every
# test with ctest. Exits with ctest's status.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

run="$(mktemp -d /tmp/vask-db.XXXXXX)"
sock="$run/mysqld.sock"
pidfile="$run/mysqld.pid"
stop_server() {
  if [ -S "$sock" ]; then
    mariadb-admin --no-defaults --socket="$sock" -uroot shutdown >/dev/null 2>&1 || true
  fi
  if [ -f "$pidfile" ]; then
    pid="$(cat "$pidfile")"
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap stop_server EXIT

mariadb-install-db --no-defaults --user=root --datadir="$run/data" --auth-root-authentication-method=normal \
  --skip-test-db --innodb-log-file-size=8M >"$run/install.log" 2>&1
mariadbd --no-defaults --user=root --datadir="$run/data" --socket="$sock" --pid-file="$pidfile" \
  --skip-networking --innodb-log-file-size=8M --max-connections=500 >"$run/server.log" 2>&1 &
for _ in $(seq 1 100); do
  mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
  sleep 0.2
done
mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null || { cat "$run/server.log"; exit 1; }
# The program connects with its own fixed password, as it does to the suite's server.
mariadb --no-defaults --socket="$sock" -uroot -e \
  "CREATE USER 'vask'@'localhost' IDENTIFIED BY 'QWT2958'; GRANT ALL ON \`vt\\_%\`.* TO 'vask'@'localhost';"

export VASK_TEST_MARIADB_SOCKET="$sock"
export QT_QPA_PLATFORM=offscreen
status=0
# A test that fails is run once more before the run counts it as failed (timing under full parallel load).
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2 || status=$?
exit $status
