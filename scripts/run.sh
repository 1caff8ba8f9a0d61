#!/usr/bin/env bash
# Builds LanSpotter and starts it. Arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANSPOTTER_BUILD_TESTS=OFF
cmake --build "$build"

# The window needs a display; without one (a console, a login over SSH without X) the scanner
# does the same search on the terminal. A platform chosen by QT_QPA_PLATFORM needs none.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the scanner lanspotter-scan instead of the window."
  exec "$build/src/cli/lanspotter-scan" "$@"
fi
if [ -x "$build/src/gui/lanspotter" ]; then
  exec "$build/src/gui/lanspotter" "$@"
fi
exec "$build/src/cli/lanspotter-scan" "$@"
