#!/usr/bin/env bash
# Runs a command on a Wayland desktop of its own: a headless weston with its socket in a fresh
# runtime directory, then the command with WAYLAND_DISPLAY set and Qt on Wayland. Weston is
# ended when the command ends, also when it fails or the script is interrupted.
#   tests/support/with_weston.sh COMMAND [ARGUMENTS...]
# When weston is missing or does not start, the command still runs, with Qt on the offscreen
# platform, so that its tests can say why they skip. The command's exit status is the script's.
set -euo pipefail

work=$(mktemp -d)
chmod 700 "$work"
weston_pid=""
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2> /dev/null || true
    wait "$weston_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XDG_RUNTIME_DIR="$work"
unset DISPLAY WAYLAND_DISPLAY
socket=wayland-test
export QT_QPA_PLATFORM=offscreen

if command -v weston > /dev/null; then
  # No panel, no idle blanking, and no user configuration that could change what tests see.
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
    --width="${WITH_WESTON_WIDTH:-1280}" --height="${WITH_WESTON_HEIGHT:-800}" \
    > "$work/weston.log" 2>&1 &
  weston_pid=$!
  # Ready once the shell runs: its client is started after the socket listens.
  for _ in $(seq 1 200); do
    if [ -S "$work/$socket" ] && grep -q "launching .*weston-desktop-shell" "$work/weston.log"; then
      export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
      break
    fi
    if ! kill -0 "$weston_pid" 2> /dev/null; then
      break
    fi
    sleep 0.05
  done
  if [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "with_weston: weston did not start" >&2
    cat "$work/weston.log" >&2
  fi
else
  echo "with_weston: weston is missing (scripts/deps.sh test installs it)" >&2
fi

status=0
"$@" || status=$?
exit "$status"
