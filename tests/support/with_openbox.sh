#!/usr/bin/env bash
# Runs a command on a display of its own with a real window manager: Xvfb on a display number
# it picks itself, openbox on it, then the command with DISPLAY set. Both are ended
# when the command ends, also when it fails or the script is interrupted.
#   tests/support/with_openbox.sh COMMAND [ARGUMENTS...]
# The command's exit status is the script's; 1 also when the display could not be set up.
set -euo pipefail

for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" > /dev/null; then
    echo "with_openbox: $tool is missing (scripts/deps.sh test installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2> /dev/null || true
  done
  for pid in $wm_pid $xvfb_pid; do
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd: Xvfb chooses a free display and writes its number once it accepts clients.
# It listens on the abstract socket only, which belongs to this network namespace: a socket
# file in /tmp/.X11-unix would replace (and at the end remove) that of another X server with
# the same number, such as the desktop's own or a parallel test run's in another namespace.
# -noreset: by default the server resets whenever its last client leaves; without it openbox
# was now and then refused its display on a fresh server, with it never in our runs.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -nolisten unix -noreset \
  -screen 0 "${WITH_OPENBOX_SCREEN:-1280x800x24}" 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 number < "$work/display" || [ -z "$number" ]; then
  echo "with_openbox: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
# Xvfb runs without authorisation; an empty authority file of this run's own, never a shared
# path: programs that write their authority file rename a new one over the path they are given.
: > "$work/Xauthority"
export XAUTHORITY="$work/Xauthority"
# A runtime folder of this run's own, as a desktop session has one: what a program keeps there
# (the window's single-start socket) is not met by a run on another namespace's display ":0".
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# A plain configuration, so that a user's openbox settings cannot change what tests see.
mkdir -p "$work/config/openbox"
cp /etc/xdg/openbox/rc.xml "$work/config/openbox/rc.xml"
XDG_CONFIG_HOME="$work/config" openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm_pid=$!

# Ready when the window manager has announced itself on the root window.
ready=0
for _ in $(seq 1 200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; then
    ready=1
    break
  fi
  if ! kill -0 "$wm_pid" 2> /dev/null; then
    break
  fi
  sleep 0.05
done
if [ "$ready" != 1 ]; then
  echo "with_openbox: openbox did not start" >&2
  cat "$work/openbox.log" "$work/xvfb.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
