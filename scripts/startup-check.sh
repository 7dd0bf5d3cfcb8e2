#!/usr/bin/env bash
# Starts the program offscreen on the demo database N times and counts the start-ups that did not end normally.
# Each start-up waits for the logon dialog, then asks the program to end (SIGTERM, which closes it as the user would)
# and expects exit status 0. A start-up that dies, exits early, never shows the dialog or does not end is abnormal;
# its output is kept.
#   scripts/startup-check.sh [N] [PARALLEL]      # default 300 start-ups, one at a time
#   BUILD=build-release scripts/startup-check.sh  # the program of another build folder (default: build/, built
#                                                 # first); the demo database is made by build/'s tool
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-300}"
parallel="${2:-1}"
if [ -n "${BUILD:-}" ]; then
  build="$(cd "$BUILD" && pwd)"
else
  "$root/scripts/build.sh" || exit 1
  build="$root/build"
fi
program="$build/src/training-module"
[ -x "$program" ] || { echo "No program at $program" >&2; exit 2; }
showWait="${SHOW_WAIT:-120}" # seconds a start-up may take to the logon dialog
endWait="${END_WAIT:-30}"    # seconds the program may take to end once asked

work="$(mktemp -d /tmp/vask-startup.XXXXXX)"
results="$work/results"
: >"$results"

running() { [ -n "$(ps -o stat= -p "$1" 2>/dev/null | grep -v Z)" ]; }

# One start-up in the slot's folder; appends one line to the results.
startUp() {
  local dir="$1" n="$2" log="$1/program.log" pid shown=no status deadline verdict
  "$root/scripts/demo.sh" "$dir" >"$dir/prepare.log" 2>&1 || {
    echo "abnormal $n: the demo could not be prepared" >>"$results"
    cp "$dir/prepare.log" "$work/abnormal-$n.log"
    return
  }
  # Emptied before the start: the previous start-up's lines must not be taken for this one's.
  : >"$log"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="vask.windows.info=true" exec "$program") >"$log" 2>&1 &
  pid=$!
  deadline=$((SECONDS + showWait))
  while running "$pid" && ((SECONDS < deadline)); do
    if grep -q "frmVLogon shown" "$log"; then
      shown=yes
      break
    fi
    sleep 0.05
  done
  if running "$pid"; then
    kill -TERM "$pid"
    deadline=$((SECONDS + endWait))
    while running "$pid" && ((SECONDS < deadline)); do sleep 0.05; done
    running "$pid" && kill -KILL "$pid"
  fi
  wait "$pid"
  status=$?
  if [ "$shown" = yes ] && [ "$status" -eq 0 ]; then
    verdict="normal $n"
  elif [ "$shown" = yes ]; then
    verdict="abnormal $n: status $status after the logon dialog"
  else
    verdict="abnormal $n: status $status before the logon dialog"
  fi
  echo "$verdict" >>"$results"
  [ "${verdict%% *}" = normal ] || cp "$log" "$work/abnormal-$n.log"
}

slot() {
  local s="$1" n
  mkdir -p "$work/slot$s"
  for ((n = s; n <= count; n += parallel)); do startUp "$work/slot$s" "$n"; done
}

for ((s = 1; s <= parallel; s++)); do slot "$s" & done
wait

abnormal=$(grep -c '^abnormal' "$results")
grep '^abnormal' "$results"
echo "$count start-ups, $abnormal abnormal"
if ((abnormal == 0)); then
  rm -rf "$work"
  exit 0
fi
echo "Output of the abnormal start-ups: $work"
exit 1
