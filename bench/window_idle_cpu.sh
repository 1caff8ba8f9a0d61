#!/bin/sh
# The window left idle on a LAN of simulated receivers: the CPU seconds its process spends in
# a given time, from utime + stime in /proc/<pid>/stat (all threads). The LAN is two network
# namespaces: "pc" (10.76.0.1/14) runs the window offscreen, "dev" (10.76.0.2/14) runs one
# lanspotter-devsim that answers every PING with a reply from each device, sent from 10.78.x.y
# (a local route makes all of them the host's own, so that 50,000 devices need no 50,000
# addresses). Nothing changes between the rounds: the same replies every ten seconds.
#
#   unshare --net -- sh -c 'ip link set lo up && bench/window_idle_cpu.sh build/bench'
#   unshare --net -- sh -c 'ip link set lo up && bench/window_idle_cpu.sh build/bench 50000'
#
# Arguments: the build directory, the number of devices (1000, at most 65,536), the seconds
# measured (60). The window gets 25 seconds first (45 for more than 10,000 devices): its first
# detection rounds fill the table.
set -eu

build=${1:?usage: window_idle_cpu.sh BUILD_DIR [DEVICES] [SECONDS]}
devices=${2:-1000}
seconds=${3:-60}
window=$build/src/gui/lanspotter
devsim=$build/tools/devsim/lanspotter-devsim
scan=$build/src/cli/lanspotter-scan

# The window broadcasts: refuse to run where anything but loopback could carry it.
if ip -o link show | grep -v ': lo:' | grep -q .; then
  echo "window_idle_cpu.sh sends datagrams: run it inside a private network namespace" >&2
  exit 1
fi

pc=lsidle$$-pc
dev=lsidle$$-dev
dir=$(mktemp -d)
cleanup() {
  for ns in "$pc" "$dev"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns delete "$ns" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

ip netns add "$pc"
ip netns add "$dev"
ip -n "$pc" link set lo up
ip -n "$dev" link set lo up
ip link add eth0 netns "$pc" type veth peer name eth0 netns "$dev"
ip -n "$pc" addr add 10.76.0.1/14 dev eth0
ip -n "$dev" addr add 10.76.0.2/14 dev eth0
ip -n "$pc" link set eth0 up
ip -n "$dev" link set eth0 up
ip -n "$pc" route add default dev eth0
ip -n "$dev" route add default dev eth0
ip -n "$dev" route add local 10.78.0.0/16 dev lo

i=0
while [ "$i" -lt "$devices" ]; do
  echo "10.78.$((i / 256)).$((i % 256)) RX-300,rx-$i,x,1.0.$i,AA:BB:CC:00:$((i / 256)):$((i % 256)),1d 00:00,41.5"
  i=$((i + 1))
done >"$dir/replies"

ip netns exec "$dev" "$devsim" answer --file "$dir/replies" --duration $((seconds + 120)) \
  >"$dir/devsim.out" 2>&1 &
until grep -q ready "$dir/devsim.out"; do sleep 0.1; done

# The LAN answers in full before the window is measured on it.
ip netns exec "$pc" "$scan" --seconds 2 --format csv >"$dir/scan.csv" 2>/dev/null || true
echo "LAN check: lanspotter-scan listed $(grep -c ',RX-300,' "$dir/scan.csv") of $devices devices"

# `ip netns exec` and `env` replace themselves with the window, so $! is the window's id.
mkdir "$dir/config"
ip netns exec "$pc" env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" "$window" \
  >"$dir/window.out" 2>&1 &
pid=$!

cpu_ticks() {
  # Fields 14 and 15; the name in parentheses (field 2) holds no blank for this program.
  awk '{ print $14 + $15 }' "/proc/$pid/stat"
}

# Every thread's id, name and ticks, one line each: which thread spends the time.
thread_ticks() {
  for task in /proc/"$pid"/task/*; do
    tr -d '()' <"$task/stat" | awk -v id="${task##*/}" '{ print id, $2, $14 + $15 }'
  done | sort
}

if [ "$devices" -gt 10000 ]; then sleep 45; else sleep 25; fi
before=$(cpu_ticks)
thread_ticks >"$dir/threads.before"
sleep "$seconds"
after=$(cpu_ticks)
thread_ticks >"$dir/threads.after"
ticks=$(getconf CLK_TCK)
echo "window idle with $devices devices: $(echo "$after $before $ticks $seconds" |
  awk '{ printf "%.2f CPU seconds in %d s (%.3f a minute)", ($1 - $2) / $3, $4, ($1 - $2) / $3 * 60 / $4 }')"
join "$dir/threads.before" "$dir/threads.after" |
  awk -v t="$ticks" '{ printf "  thread %s (%s): %.2f CPU seconds\n", $1, $2, ($5 - $3) / t }'
kill "$pid"
wait "$pid" 2>/dev/null || true
