#!/bin/sh
# How replies spread after a PING, and how long the scanner takes, on a LAN of network
# namespaces: a device host holding N addresses, answered by K simulator processes, and a
# scanning host. For each size: R rounds of one PING from a listener that stamps each datagram
# (first and last reply after the PING, widest gap between two replies), then R timed runs of
# each scanner given (its wall time and how many devices it listed).
#
#   unshare --net -- sh -c 'ip link set lo up && bench/reply_spread.sh DEVSIM SCAN [SCAN...]'
#
# Environment: SIZES (default "250 1000 2000"), RUNS (default 3), PROCS (default 4).
# It refuses to run where it sees any interface but loopback.
set -eu
devsim=$1
shift
sizes=${SIZES:-250 1000 2000}
runs=${RUNS:-3}
procs=${PROCS:-4}

if ip -o link show | grep -v ': lo:' | grep -q .; then
  echo "reply_spread.sh sends datagrams: run it inside unshare --net" >&2
  exit 1
fi

tag=rs$$
tmp=$(mktemp -d)
cleanup() {
  for ns in $tag-scan $tag-dev; do
    ip netns pids $ns 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns delete $ns 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

cat > "$tmp/listen.py" <<'PY'
import socket, sys, time
n = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
s.bind(("0.0.0.0", 15192))
s.settimeout(0.05)
start = time.monotonic()
s.sendto(b"PING", ("10.79.255.255", 15192))
stamps = []
while time.monotonic() - start < 2.0:
    try:
        data, peer = s.recvfrom(8192)
    except socket.timeout:
        continue
    if peer[0] != "10.79.0.1":
        stamps.append(time.monotonic() - start)
gaps = [b - a for a, b in zip(stamps, stamps[1:])]
print("%d/%d replies, first %.1f ms, last %.1f ms after the PING, widest gap %.1f ms" % (
    len(stamps), n, 1000 * stamps[0] if stamps else -1, 1000 * stamps[-1] if stamps else -1,
    1000 * max(gaps) if gaps else 0))
PY

for n in $sizes; do
  for ns in $tag-scan $tag-dev; do
    ip netns pids $ns 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns delete $ns 2>/dev/null || true
  done
  ip netns add $tag-scan
  ip netns add $tag-dev
  ip -n $tag-scan link set lo up
  ip -n $tag-dev link set lo up
  ip link add eth0 netns $tag-scan type veth peer name eth0 netns $tag-dev
  ip -n $tag-scan addr add 10.79.0.1/16 dev eth0
  ip -n $tag-dev addr add 10.79.0.2/16 dev eth0
  ip -n $tag-scan link set eth0 up
  ip -n $tag-dev link set eth0 up
  ip -n $tag-scan route add default dev eth0
  : > "$tmp/batch"
  for p in $(seq 0 $((procs - 1))); do : > "$tmp/replies.$p"; done
  i=0
  while [ $i -lt "$n" ]; do
    a="10.79.$((i / 250 + 1)).$((i % 250 + 1))"
    echo "addr add $a/16 dev eth0" >> "$tmp/batch"
    echo "$a Receiver,host-$i,x,1.0.$i,AA:BB:CC:00:$i,12d 03:04,41.5" >> "$tmp/replies.$((i % procs))"
    i=$((i + 1))
  done
  ip -n $tag-dev -batch "$tmp/batch"
  for p in $(seq 0 $((procs - 1))); do
    ip netns exec $tag-dev "$devsim" answer --file "$tmp/replies.$p" --duration 600 \
      > "$tmp/devsim.$p" 2>&1 &
  done
  sleep 1
  echo "== $n receivers, $procs simulator processes"
  for r in $(seq 1 "$runs"); do
    ip netns exec $tag-scan python3 "$tmp/listen.py" "$n"
    sleep 0.3
  done
  for scan in "$@"; do
    for r in $(seq 1 "$runs"); do
      t0=$(date +%s%N)
      ip netns exec $tag-scan "$scan" --format json --interfaces /nonexistent > "$tmp/out.json"
      t1=$(date +%s%N)
      listed=$(grep -c '"IPAddress"' "$tmp/out.json" || true)
      echo "$scan: $(( (t1 - t0) / 1000000 )) ms, $listed of $n listed"
      sleep 0.3
    done
  done
done
