#!/bin/sh
# The live page in a real browser: Debian's chromium, headless, driven by puppeteer-core, against
# `lanspotter-scan --watch --metrics` on a LAN of two network namespaces with simulated devices.
#   run_browser_tests.sh SCAN DEVSIM DRIVER_DIR [silence]
# DRIVER_DIR holds node_modules/puppeteer-core (scripts/deps.sh test installs it). "silence" runs
# the cases that wait half a minute for a device to fall silent, and only those.
set -eu
scan=$1
devsim=$2
driver=$3
cases=${4:-main}
here=$(cd "$(dirname "$0")" && pwd)

if ip -o link show | grep -qv ': lo:'; then
  echo "runs only inside a private network namespace (scripts/test.sh)"
  exit 77
fi
if [ ! -f "$driver/node_modules/puppeteer-core/package.json" ]; then
  echo "puppeteer-core is not installed in $driver: run scripts/deps.sh test" >&2
  exit 1
fi
if [ ! -x /usr/bin/chromium ]; then
  echo "chromium is not installed: run scripts/deps.sh test" >&2
  exit 1
fi

agent=lsbrowser-$$-agent
dev=lsbrowser-$$-dev
cleanup() {
  ip netns del "$agent" 2>/dev/null || true
  ip netns del "$dev" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
ip netns add "$agent"
ip netns add "$dev"
ip link add eth0 netns "$agent" type veth peer name eth0 netns "$dev"
ip -n "$agent" link set lo up
ip -n "$dev" link set lo up
ip -n "$agent" addr add 10.77.9.1/24 dev eth0
for last in 2 3 4 5 6 10; do
  ip -n "$dev" addr add "10.77.9.$last/24" dev eth0
done
ip -n "$agent" link set eth0 up
ip -n "$dev" link set eth0 up
ip -n "$agent" route add default dev eth0

ip netns exec "$agent" env LANSPOTTER_SCAN="$scan" LANSPOTTER_DEVSIM="$devsim" \
  LANSPOTTER_DEV_NETNS="$dev" LANSPOTTER_BROWSER_DRIVER="$driver" LANSPOTTER_BROWSER_CASES="$cases" \
  node "$here/live_page_test.js"
