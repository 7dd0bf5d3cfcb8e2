#!/usr/bin/env bash
# Starts or stops a private MariaDB server for the tests: its own data folder and socket in DIR, no network port,
# and the program's user with its fixed password.
#   scripts/test-server.sh start DIR    # prints the socket path; export it as VASK_TEST_MARIADB_SOCKET
#   scripts/test-server.sh stop DIR
#   scripts/test-server.sh resume DIR   # starts the stopped server again on its data
#   scripts/test-server.sh kill DIR     # kills the server at once (kill -9), as a crash would
set -euo pipefail
action="${1:?start or stop}"
run="${2:?folder of the server}"
sock="$run/mysqld.sock"
pidfile="$run/mysqld.pid"

# The redo log has the server's usual size: a log far smaller than a minute's writes (answer pictures) makes InnoDB
# flush pages in the middle of statements, and a transaction that holds a lock then stalls every writer behind it.
# Temporary files go to the server's own folder: servers set up at the same moment collided on their names in /tmp.
launch() {
  mariadbd --no-defaults --user=root --datadir="$run/data" --socket="$sock" --pid-file="$pidfile" \
    --skip-networking --innodb-log-file-size=96M --tmpdir="$run" --max-connections=500 >>"$run/server.log" 2>&1 &
  for _ in $(seq 1 150); do
    mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.2
  done
  mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null || { cat "$run/server.log" >&2; exit 1; }
}

case "$action" in
start)
  mkdir -p "$run"
  mariadb-install-db --no-defaults --user=root --datadir="$run/data" --auth-root-authentication-method=normal \
    --skip-test-db --innodb-log-file-size=96M --tmpdir="$run" >"$run/install.log" 2>&1
  launch
  # The program connects with its own fixed password, as it does to the suite's server.
  mariadb --no-defaults --socket="$sock" -uroot -e \
    "CREATE USER 'vask'@'localhost' IDENTIFIED BY 'QWT2958'; GRANT ALL ON \`vt\\_%\`.* TO 'vask'@'localhost';"
  echo "$sock"
  ;;
resume)
  launch
  echo "$sock"
  ;;
kill)
  if [ -f "$pidfile" ]; then
    pid="$(cat "$pidfile")"
    kill -9 "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  ;;
stop)
  if [ -S "$sock" ]; then
    mariadb-admin --no-defaults --socket="$sock" -uroot shutdown >/dev/null 2>&1 || true
  fi
  if [ -f "$pidfile" ]; then
    pid="$(cat "$pidfile")"
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
*) echo "usage: $0 start|stop|resume|kill DIR" >&2; exit 2 ;;
esac
