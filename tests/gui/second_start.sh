#!/usr/bin/env bash
# A second start of the real program under a real window manager: it brings the running window
# to the front and ends at once with 0, starting nothing. With the port held by the scanner, the
# window says which program holds it and ends with 1 once the message is confirmed.
# Runs on a display with a window manager (tests/support/with_openbox.sh), inside a network
# namespace of its own together with that display.
#   second_start.sh PATH_TO_LANSPOTTER PATH_TO_LANSPOTTER_SCAN
set -euo pipefail

app=$(realpath "${1:?path to lanspotter}")
scan=$(realpath "${2:?path to lanspotter-scan}")
[ -n "${DISPLAY:-}" ] || {
  echo "no DISPLAY: run through with_openbox.sh" >&2
  exit 1
}
command -v xdotool > /dev/null || {
  echo "xdotool is missing (scripts/deps.sh test)" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Waits up to `$2` seconds for process `$1` to end; `ended` is then its status, or "running".
wait_for_end() {
  if timeout "$2" tail --pid="$1" -f /dev/null; then
    ended=0
    wait "$1" || ended=$?
  else
    ended=running
  fi
}

"$app" > "$work/first.log" 2>&1 &
first=$!
pids+=("$first")
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^LanSpotter [0-9]') || {
  cat "$work/first.log" >&2
  echo "the main window did not appear" >&2
  exit 1
}
window=${window%%$'\n'*}

# Out of sight: minimised, with nothing active.
xdotool windowminimize --sync "$window"

"$app" > "$work/second.log" 2>&1 &
second=$!
pids+=("$second")
wait_for_end "$second" 10
[ "$ended" = 0 ] || fail "the second start ended with '$ended' (0 expected): $(cat "$work/second.log")"
active=""
for _ in $(seq 1 50); do
  active=$(xdotool getactivewindow 2> /dev/null || true)
  [ "$active" = "$window" ] && break
  sleep 0.1
done
[ "$active" = "$window" ] || fail "the running window was not brought to the front"
count=$(xdotool search --onlyvisible --name '^LanSpotter' | wc -l)
[ "$count" = 1 ] || fail "$count LanSpotter windows on the screen, 1 expected"

# The first window ends; the scanner takes the port.
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
xdotool key --clearmodifiers Escape
wait_for_end "$first" 10
[ "$ended" = 0 ] || fail "the first window did not end on Esc ($ended)"
"$scan" --watch > /dev/null 2> "$work/scan.log" &
pids+=($!)
for _ in $(seq 1 50); do
  grep -q ':3B58 ' /proc/net/udp && break
  sleep 0.1
done

"$app" > "$work/third.log" 2>&1 &
third=$!
pids+=("$third")
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^LanSpotter$') || true
if [ -z "$box" ]; then
  fail "no message about the port"
else
  xdotool windowactivate --sync "${box%%$'\n'*}" > /dev/null 2>&1 || true
  xdotool key --clearmodifiers Return
fi
wait_for_end "$third" 10
[ "$ended" = 1 ] || fail "with the port held, the window ended with '$ended' (1 expected)"
grep -q "UDP port 15192 is in use by lanspotter-scan (process [0-9]*)" "$work/third.log" ||
  fail "the message does not name the scanner: $(cat "$work/third.log")"

[ "$failures" = 0 ] && echo "second start: brought to the front, ended with 0; port held: ended with 1"
exit $((failures > 0))
