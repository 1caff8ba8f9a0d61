#!/usr/bin/env bash
# Builds LanSpotter and starts it. Arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANSPOTTER_BUILD_TESTS=OFF
cmake --build "$build"

if [ -x "$build/src/gui/lanspotter" ]; then
  exec "$build/src/gui/lanspotter" "$@"
fi
exec "$build/src/cli/lanspotter-scan" "$@"
