#!/bin/sh
# The agent's live page with many devices in chromium: first full render, one change applied,
# event bytes per second. Needs chromium and the browser tests' driver (scripts/deps.sh test).
#   bench/live_page_bench.sh [BUILD_DIR] [DEVICES] [CHANGING] [ROUND_MS] [SECONDS]
# Runs inside a private network namespace of its own (loopback only).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
devices=${2:-10000}
changing=${3:-1000}
round=${4:-10000}
seconds=${5:-30}
driver=${LANSPOTTER_BROWSER_DRIVER:-$root/build/browser-driver}
exec unshare --net -- sh -c "ip link set lo up && LANSPOTTER_BROWSER_DRIVER='$driver' \
  node '$root/bench/live_page_bench.js' '$build/bench/live_page_server' $devices $changing \
  $round $seconds"
