#!/usr/bin/env bash
# A flood of spoofed senders that keeps the registry full, and a real device that starts to
# answer in the middle of it: how long until the device is listed, and the front end's peak
# memory (maximum resident set size from /usr/bin/time -v).
#
# Two namespaces on a veth pair: the front end on 10.76.0.1/14; on 10.76.0.2 the flood, sent
# from 65,536 addresses 10.78.x.y (a local route makes them all the host's own) with every text
# field 256 bytes long, and after --device-after seconds a device answering the PINGs.
#
# Sends datagrams, so it runs only in a network namespace of its own that holds nothing but
# loopback:
#
#   unshare --net -- bench/registry_flood.sh [options]
#
#   --front F         scan, watch, agent (watch with --metrics 15193, scraped at the end) or
#                     window (default watch)
#   --seconds S       how long the front end runs (default 60)
#   --rate N          flood datagrams per second (default 3300)
#   --device-after S  seconds until the device starts to answer (default 30)
#   --field-length L  bytes of every text field of the flood (default 256)
#   --build DIR       build tree holding lanspotter-scan, lanspotter and lanspotter-devsim
#                     (default build/test)
set -euo pipefail

front=watch
seconds=60
rate=3300
device_after=30
field_length=256
build=build/test
while [ $# -gt 0 ]; do
  case "$1" in
    --front) front=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --device-after) device_after=$2; shift 2 ;;
    --field-length) field_length=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

# Only loopback, and not the network namespace of the machine's first process.
links=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort -u | tr '\n' ' ')
if [ "$links" != "lo " ] || [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "run me inside: unshare --net -- $0" >&2
  exit 2
fi

build=$(cd "$build" && pwd)
devsim=$build/tools/devsim/lanspotter-devsim
work=$(mktemp -d)
scan=lsf-scan-$$
sim=lsf-sim-$$
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns del "$scan" 2>/dev/null || true
  ip netns del "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$scan"
ip netns add "$sim"
ip link add eth0 netns "$scan" type veth peer name eth0 netns "$sim"
for ns in "$scan" "$sim"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
done
ip -n "$scan" addr add 10.76.0.1/14 dev eth0
ip -n "$sim" addr add 10.76.0.2/14 dev eth0
ip -n "$scan" route add default dev eth0
ip -n "$sim" route add default dev eth0
ip -n "$sim" route add local 10.78.0.0/16 dev lo

long=$(printf 'x%.0s' $(seq "$field_length"))
for ((i = 0; i < 65536; i++)); do
  echo "10.78.$((i / 256)).$((i % 256)) $long,$long,x,$long,$long,$long,$long"
done >"$work/spoofs"

export XDG_CONFIG_HOME=$work/config HOME=$work
mkdir -p "$XDG_CONFIG_HOME"
case "$front" in
  scan) command=("$build/src/cli/lanspotter-scan" --seconds "$seconds" --settle 100000) ;;
  watch) command=("$build/src/cli/lanspotter-scan" --watch) ;;
  agent) command=("$build/src/cli/lanspotter-scan" --watch --metrics 15193) ;;
  window) command=(env QT_QPA_PLATFORM=offscreen "$build/src/gui/lanspotter") ;;
  *) echo "--front is scan, watch, agent or window" >&2; exit 2 ;;
esac

ip netns exec "$sim" "$devsim" flood --to 10.76.0.1:15192 --rate "$rate" \
  --duration "$((seconds + 5))" --file "$work/spoofs" >/dev/null &
start=$(date +%s.%N)
ip netns exec "$scan" /usr/bin/time -v -o "$work/time" "${command[@]}" >"$work/out" 2>/dev/null &
front_pid=$!
sleep "$device_after"
ip netns exec "$sim" "$devsim" answer --duration "$seconds" 10.76.0.2 'RX-300,rx-roof,x,1.0' \
  >/dev/null &
answering=$(date +%s.%N)
listed=""
if [ "$front" = watch ] || [ "$front" = agent ]; then
  while [ -z "$listed" ] && kill -0 "$front_pid" 2>/dev/null; do
    if grep -q 'rx-roof' "$work/out"; then
      listed=$(date +%s.%N)
    fi
    sleep 0.1
  done
fi
end=$(echo "$start + $seconds" | bc)
# The scanner ends by itself and prints its table then.
[ "$front" = scan ] && end=$(echo "$end + 30" | bc)
while kill -0 "$front_pid" 2>/dev/null && [ "$(echo "$(date +%s.%N) < $end" | bc)" = 1 ]; do
  sleep 0.5
done
if [ "$front" = agent ]; then
  ip netns exec "$scan" curl -s -o "$work/metrics" -w 'scrape: %{time_total} s, ' \
    http://127.0.0.1:15193/metrics || true
  echo "$(wc -c <"$work/metrics") bytes, $(grep -c '^lanspotter_device_up{' "$work/metrics")" \
    "devices on /metrics"
fi
pkill -TERM -P "$front_pid" 2>/dev/null || true
wait "$front_pid" 2>/dev/null || true

echo "front end: $front, flood $rate datagrams/s, device answering from ${device_after} s"
if [ -n "$listed" ]; then
  echo "device listed $(echo "$listed - $answering" | bc) s after it began to answer"
elif [ "$front" = scan ]; then
  grep -c 'rx-roof' "$work/out" | sed 's/^/device listed in the final table: /'
else
  echo "device listed: not measured for $front"
fi
grep 'Maximum resident set size' "$work/time"
