#!/usr/bin/env bash
# The agent left running: lanspotter-scan --watch --metrics --mqtt against simulated receivers
# that come, change and go every few seconds, scraped every second (/metrics and /targets),
# publishing to a mosquitto broker on its own loopback that a subscriber reads. Prints
# the agent's resident memory, open files and threads at the start and every minute; they
# should stay flat.
#
# Two namespaces on a veth pair: the agent on 10.79.0.1/16; on 10.79.0.2 a pool of --pool
# device addresses 10.79.1.x, of which a changing half answers, with versions and uptimes
# that change every round of --round seconds.
#
# Sends datagrams, so it runs only in a network namespace of its own that holds nothing but
# loopback:
#
#   unshare --net -- bench/agent_soak.sh [options]
#
#   --minutes M   how long the agent runs (default 10)
#   --pool N      device addresses (default 60)
#   --round S     seconds between device changes (default 4)
#   --build DIR   build tree holding lanspotter-scan and lanspotter-devsim (default build/test)
#   --no-mqtt     metrics only (also when mosquitto is not installed)
set -euo pipefail

minutes=10
pool=60
round=4
build=build/test
mqtt=1
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --pool) pool=$2; shift 2 ;;
    --round) round=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --no-mqtt) mqtt=0; shift ;;
    *) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

links=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort -u | tr '\n' ' ')
if [ "$links" != "lo " ] || [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "run me inside: unshare --net -- $0" >&2
  exit 2
fi

build=$(cd "$build" && pwd)
scan_bin=$build/src/cli/lanspotter-scan
devsim=$build/tools/devsim/lanspotter-devsim
work=$(mktemp -d)
agent_ns=lss-agent-$$
sim_ns=lss-sim-$$
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns del "$agent_ns" 2>/dev/null || true
  ip netns del "$sim_ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$agent_ns"
ip netns add "$sim_ns"
ip link add eth0 netns "$agent_ns" type veth peer name eth0 netns "$sim_ns"
for ns in "$agent_ns" "$sim_ns"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
done
ip -n "$agent_ns" addr add 10.79.0.1/16 dev eth0
ip -n "$sim_ns" addr add 10.79.0.2/16 dev eth0
ip -n "$agent_ns" route add default dev eth0
ip -n "$sim_ns" route add default dev eth0
for ((i = 1; i <= pool; i++)); do
  ip -n "$sim_ns" addr add "10.79.1.$i/16" dev eth0
done

mqtt_args=()
if [ "$mqtt" = 1 ] && command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null; then
  printf 'listener 1883 127.0.0.1\nallow_anonymous true\npersistence false\n' >"$work/broker.conf"
  ip netns exec "$agent_ns" mosquitto -c "$work/broker.conf" >"$work/broker.log" 2>&1 &
  for _ in $(seq 1 100); do
    grep -q "running" "$work/broker.log" && break
    sleep 0.1
  done
  ip netns exec "$agent_ns" mosquitto_sub -h 127.0.0.1 -t '#' -v >/dev/null 2>&1 &
  mqtt_args=(--mqtt mqtt://127.0.0.1:1883)
  echo "with MQTT: a mosquitto broker and a subscriber of every topic"
else
  echo "metrics only"
fi

ip netns exec "$agent_ns" "$scan_bin" --watch --metrics 15193 --forget 1 "${mqtt_args[@]}" \
  --interfaces /nonexistent/interfaces >"$work/watch.out" 2>"$work/watch.err" &
agent=$!

# Devices: each round a devsim that answers for a little longer than the round, for the
# addresses whose turn it is; the texts carry the round, so every device changes.
(
  g=0
  while true; do
    args=()
    for ((i = 1; i <= pool; i++)); do
      # A device answers in about half the rounds, in runs, so that some go silent for longer
      # than 21 s and are dropped, then come back.
      if (((i * 7 + g / 8) % 2 == 0)); then
        args+=("10.79.1.$i" "RX-$((i % 3 + 1))00,rx-$i,x,1.$((g / 5)),AA:BB:CC:00:01:$(printf %02x "$i"),$((g * round)),$((30 + (g + i) % 20))")
      fi
    done
    if [ ${#args[@]} -gt 0 ]; then
      ip netns exec "$sim_ns" "$devsim" answer --duration "$((round + 1))" "${args[@]}" \
        >/dev/null 2>&1 &
    fi
    g=$((g + 1))
    sleep "$round"
  done
) &

# The scraper: what Prometheus would do, every second.
(
  while true; do
    ip netns exec "$agent_ns" curl -s -o /dev/null --max-time 5 http://127.0.0.1:15193/metrics || true
    ip netns exec "$agent_ns" curl -s -o /dev/null --max-time 5 http://127.0.0.1:15193/targets || true
    sleep 1
  done
) &

figures() {
  local rss fds threads devices
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$agent/status")
  threads=$(awk '/^Threads/ {print $2}' "/proc/$agent/status")
  fds=$(ls "/proc/$agent/fd" | wc -l)
  devices=$(ip netns exec "$agent_ns" curl -s --max-time 5 http://127.0.0.1:15193/metrics |
    awk '/^lanspotter_devices / {print $2}')
  printf '%-8s RSS %6s KiB  open files %3s  threads %3s  devices answering %s\n' \
    "$1" "$rss" "$fds" "$threads" "${devices:-?}"
}

sleep 15
figures start
for ((m = 1; m <= minutes; m++)); do
  sleep 60
  kill -0 "$agent" 2>/dev/null || { echo "the agent ended:" >&2; cat "$work/watch.err" >&2; exit 1; }
  figures "${m} min"
done
kill -TERM "$agent"
wait "$agent" && echo "agent stopped cleanly (exit 0)"
