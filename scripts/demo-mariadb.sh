#!/usr/bin/env bash
# Runs the program on the demo data in a MariaDB server of its own, in one command:
#   scripts/demo-mariadb.sh [PROGRAM ARGUMENTS]
# It installs what is missing and builds (as ./run.sh does), starts a private MariaDB server (its data folder and
# socket in /tmp/vask-demo-mariadb-UID, no network port), makes the database "training" from db/schema.mariadb.sql,
# copies the demo data into it (the same rows, pictures and documents as the embedded demo database), writes
# build/demo-mariadb/VASK.INI for it and starts the program there. When the program ends, the server is stopped.
#   VASK_DEMO_KEEP_SERVER=1 scripts/demo-mariadb.sh   leaves the server running and prints how to stop it
#   VASK_DEMO_NO_PROGRAM=1 scripts/demo-mariadb.sh    prepares everything, leaves the server running and prints how
#                                                     to start the program
# VASK_DEMO_FOLDER and VASK_DEMO_SERVER_DIR choose other folders; VASK_DEMO_NO_BUILD=1 uses the build as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${VASK_DEMO_NO_BUILD:-}" ]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh"
fi

demo="${VASK_DEMO_FOLDER:-$root/build/demo-mariadb}"
# The socket's path must stay short (the server refuses one of more than 107 characters): /tmp, not the build.
server="${VASK_DEMO_SERVER_DIR:-/tmp/vask-demo-mariadb-$(id -u)}"
database=training

"$root/scripts/test-server.sh" stop "$server" 2>/dev/null || true
rm -rf "$server"
sock="$("$root/scripts/test-server.sh" start "$server")"
stop_server() { "$root/scripts/test-server.sh" stop "$server"; }
keep="${VASK_DEMO_KEEP_SERVER:-${VASK_DEMO_NO_PROGRAM:-}}"
[ -n "$keep" ] || trap stop_server EXIT

# The program's user (made by the server script with the program's fixed password) gets the demo database.
mariadb --no-defaults --socket="$sock" -uroot -e \
  "CREATE DATABASE $database CHARACTER SET latin1; GRANT ALL ON $database.* TO 'vask'@'localhost';"
mariadb --no-defaults --socket="$sock" -uroot "$database" < "$root/db/schema.mariadb.sql"

# The demo folder as ./run.sh makes it (pictures, templates, the embedded database with today's planned courses),
# its rows then copied into the server and its settings pointed there.
rm -rf "$demo"
"$root/scripts/demo.sh" "$demo"
"$root/build/src/vask-copydb" "$demo/data/training.sqlite" "$sock" "$database" root >"$demo/copy.log"
python3 - "$demo/VASK.INI" "$sock" "$database" <<'PY'
import re, sys
path, sock, database = sys.argv[1:4]
text = open(path).read()
text = re.sub(r"\[Database\][^\[]*", "[Database]\nDBtype=MySQL\nHost=%s\nDatabase=%s\nUser=vask\n" % (sock, database),
              text)
open(path, "w").write(text)
PY
echo "The demo data is in the MariaDB database $database (socket $sock); settings in $demo/VASK.INI."

if [ -n "${VASK_DEMO_NO_PROGRAM:-}" ]; then
  echo "Start the program with: (cd $demo && $root/build/src/training-module)"
  echo "Stop the server with:   $root/scripts/test-server.sh stop $server"
  exit 0
fi
[ -z "$keep" ] || echo "The server keeps running; stop it with: $root/scripts/test-server.sh stop $server"

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A virtual display of its own, as ./run.sh starts one.
  xrun="$(mktemp -d /tmp/vask-x.XXXXXX)"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$xrun/display" >"$xrun/server.log" 2>&1 &
  xpid=$!
  cleanup() { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$xrun"; [ -n "$keep" ] || stop_server; }
  trap cleanup EXIT
  for _ in $(seq 1 100); do
    [ -s "$xrun/display" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$xrun/display" ] || { echo "The virtual display could not be started:" >&2; cat "$xrun/server.log" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$xrun/display")" "$root/build/src/training-module" "$@"
  exit
fi
"$root/build/src/training-module" "$@"
