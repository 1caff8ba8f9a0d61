#!/usr/bin/env bash
# The stored window placement under a real window manager, with the real program: started,
# closed with Esc, started again, the numbers in lanspotter.ini and the frame on the screen must
# stay the same, round after round; a stored placement puts the frame's corner at left/top with
# the stored outer size; Alt+M puts the frame's corner at 50,50.
# Runs on a display with a window manager (tests/support/with_openbox.sh), inside a network
# namespace of its own together with that display, so that the program's port and PINGs stay
# there and it reaches its X server on the namespace's own abstract socket.
#   placement_rounds.sh PATH_TO_LANSPOTTER
set -euo pipefail

app=$(realpath "${1:?path to lanspotter}")
[ -n "${DISPLAY:-}" ] || {
  echo "no DISPLAY: run through with_openbox.sh" >&2
  exit 1
}
for tool in xdotool xwininfo xprop; do
  command -v "$tool" > /dev/null || {
    echo "$tool is missing (scripts/deps.sh test)" >&2
    exit 1
  }
done

work=$(mktemp -d)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"
ini="$XDG_CONFIG_HOME/LanSpotter/lanspotter.ini"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

start_app() {
  "$app" > "$work/app.log" 2>&1 &
  app_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^LanSpotter [0-9]') || {
    cat "$work/app.log" >&2
    echo "the main window did not appear" >&2
    exit 1
  }
  window=${window%%$'\n'*}
}

# "left top width height" of the window's outer frame, from the client's place on the root
# window and the frame extents the window manager announces.
frame_of() {
  local info extents l r t b x y w h
  info=$(xwininfo -id "$1")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<< "$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<< "$info")
  w=$(awk '/^ *Width:/ {print $2}' <<< "$info")
  h=$(awk '/^ *Height:/ {print $2}' <<< "$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] || extents="0,0,0,0"
  IFS=, read -r l r t b <<< "$extents"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# The frame once it has stopped changing (three equal readings in a row).
settled_frame() {
  local last="" same=0 now
  for _ in $(seq 1 80); do
    now=$(frame_of "$1")
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && break
    else
      same=0
    fi
    last=$now
    sleep 0.15
  done
  echo "$last"
}

close_with_esc() {
  xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
  xdotool key --clearmodifiers Escape
  if ! timeout 10 tail --pid="$app_pid" -f /dev/null; then
    fail "Esc did not end the program"
    kill "$app_pid" 2> /dev/null || true
  fi
  wait "$app_pid" 2> /dev/null || true
  app_pid=""
}

stored() {
  local key value out=""
  for key in left top width height; do
    value=$(sed -n "s/^$key *= *//p" "$ini" | tr -d '\r')
    out="$out ${value:-none}"
  done
  echo "${out# }"
}

# Fresh settings: three rounds of start, look, Esc.
previous=""
for round in 1 2 3; do
  start_app
  frame=$(settled_frame "$window")
  close_with_esc
  file=$(stored)
  echo "round $round: frame on screen at start (left top width height) $frame; stored $file"
  [ "$frame" = "$file" ] || fail "round $round: the frame was at $frame, the file holds $file"
  if [ -n "$previous" ] && [ "$file" != "$previous" ]; then
    fail "round $round: stored $file after $previous"
  fi
  previous=$file
done

# A stored placement with a fixed width: the frame's corner at left/top, the outer size as
# stored; Alt+M then puts the corner at 50,50 and keeps the size.
mkdir -p "$(dirname "$ini")"
printf '[gui]\npos=1\nleft=40\ntop=60\nheight=420\nwidth=700\nstate=0\nmove=1\nAutoWidth=0\n' > "$ini"
start_app
frame=$(settled_frame "$window")
echo "stored 40 60 700 420: frame on screen $frame"
[ "$frame" = "40 60 700 420" ] || fail "stored 40 60 700 420, the frame stands at $frame"
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
xdotool key --clearmodifiers alt+m
frame=$(settled_frame "$window")
echo "after Alt+M: frame on screen $frame"
[ "$frame" = "50 50 700 420" ] || fail "Alt+M: the frame stands at $frame, not at 50 50 700 420"
close_with_esc
file=$(stored)
echo "after Alt+M and Esc: stored $file"
[ "$file" = "50 50 700 420" ] || fail "after Alt+M the file holds $file"

[ "$failures" -eq 0 ]
