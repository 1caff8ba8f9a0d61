#!/usr/bin/env bash
# lanspotter-scan.exe under Wine against simulated receivers on a LAN of network namespaces:
# a scanning host with two subnets and a device host on each. Wine gets a fresh prefix whose
# server is started inside the scanning host's namespace and stopped at the end.
#
#   scanner_lan_test.sh SCAN_EXE DEVSIM
set -euo pipefail

scan_exe=$1 devsim=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root: makes network namespaces" >&2
  exit 1
fi

lab=lsw$$
ns_scan=$lab-scan ns_a=$lab-deva ns_b=$lab-devb
work=$(mktemp -d /tmp/lanspotter-wine-lan.XXXXXX)
prefix=$work/prefix
wine_env=(env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=")

cleanup() {
  ip netns exec "$ns_scan" "${wine_env[@]}" wineserver -k 2>/dev/null || true
  for ns in "$ns_scan" "$ns_a" "$ns_b"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    if [ -n "$pids" ]; then
      kill -9 $pids 2>/dev/null || true
    fi
    ip netns delete "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for ns in "$ns_scan" "$ns_a" "$ns_b"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
done
ip link add eth0 netns "$ns_scan" type veth peer name eth0 netns "$ns_a"
ip link add eth1 netns "$ns_scan" type veth peer name eth0 netns "$ns_b"
ip -n "$ns_scan" addr add 10.77.1.1/24 dev eth0
ip -n "$ns_scan" addr add 10.77.2.1/24 dev eth1
ip -n "$ns_a" addr add 10.77.1.2/24 dev eth0
ip -n "$ns_a" addr add 10.77.1.3/24 dev eth0
ip -n "$ns_b" addr add 10.77.2.2/24 dev eth0
for link in "$ns_scan eth0" "$ns_scan eth1" "$ns_a eth0" "$ns_b eth0"; do
  set -- $link
  ip -n "$1" link set "$2" up
done
# The limited broadcast needs a way out of the scanning host.
ip -n "$ns_scan" route add default dev eth0

ip netns exec "$ns_a" "$devsim" answer --duration 120 \
  10.77.1.2 "RX-300,rx-roof,ignored,1.2,AA:BB:CC:00:00:01,1d 02:03,40.5" \
  10.77.1.3 "MicroRX,rx-cellar,x,0.9" >"$work/deva.out" 2>&1 &
ip netns exec "$ns_b" "$devsim" answer --duration 120 \
  10.77.2.2 "RX-300,rx-mast,x,2.0\\r\\n" >"$work/devb.out" 2>&1 &
for out in deva devb; do
  for _ in $(seq 50); do
    grep -q ready "$work/$out.out" && break
    sleep 0.1
  done
  grep -q ready "$work/$out.out" || fail "simulator $out did not start: $(cat "$work/$out.out")"
done

mkdir -m 700 "$prefix"
ip netns exec "$ns_scan" "${wine_env[@]}" wineserver -p </dev/null >"$work/wine.log" 2>&1
ip netns exec "$ns_scan" "${wine_env[@]}" wineboot -i </dev/null >>"$work/wine.log" 2>&1

scan() {
  ip netns exec "$ns_scan" "${wine_env[@]}" wine "$scan_exe" "$@"
}
# Windows programs end their lines with CR LF.
strip_cr() {
  sed -i 's/\r$//' "$@"
}

# The first scan holds port 15192 while a second one tries to open it.
scan --seconds 6 --settle 6000 --format json --log >"$work/first.out" 2>"$work/first.err" &
first=$!
for _ in $(seq 100); do
  grep -q '\[i\] ping:' "$work/first.err" && break
  sleep 0.1
done
grep -q '\[i\] ping:' "$work/first.err" || fail "the scan sent nothing: $(cat "$work/first.err")"
set +e
scan --seconds 1 --log >"$work/second.out" 2>"$work/second.err"
second_rc=$?
wait "$first"
first_rc=$?
set -e
strip_cr "$work"/first.* "$work"/second.*

[ "$first_rc" -eq 0 ] || fail "scan exit code $first_rc: $(cat "$work/first.err")"
log=$(cat "$work/first.err")
grep -q '\[i\] platform: win64$' <<<"$log" || fail "no platform entry: $log"
grep -q '\[i\] version: 2.0.0.0$' <<<"$log" || fail "no version entry: $log"
grep -qi '\[i\] config: .*\\AppData\\Local\\LanSpotter$' <<<"$log" || fail "config: $log"
ping_line=$(grep -m1 '\[i\] ping:' <<<"$log")
for target in "255.255.255.255r " "10.77.1.255r " "10.77.2.255r "; do
  grep -qF "$target" <<<"$ping_line" || fail "no PING to $target: $ping_line"
done
# Its own broadcasts come back from its own addresses and are not logged.
if grep -q 'RX: 10.77.[12].1:' <<<"$log"; then
  fail "own broadcast logged: $log"
fi

python3 - "$work/first.out" <<'PY' || fail "devices: $(cat "$work/first.out")"
import json, sys
devices = {d["IPAddress"]: d for d in json.load(open(sys.argv[1]))}
fields = ["DeviceType", "Hostname", "SoftwareVersion", "MACAddress", "Uptime", "Temperature"]
expected = {
    "10.77.1.2": ["RX-300", "rx-roof", "1.2", "AA:BB:CC:00:00:01", "1d 02:03", "40.5"],
    "10.77.1.3": ["MicroRX", "rx-cellar", "0.9", "", "", ""],
    "10.77.2.2": ["RX-300", "rx-mast", "2.0", "", "", ""],
}
assert sorted(devices) == sorted(expected), sorted(devices)
for ip, values in expected.items():
    got = [devices[ip][f] for f in fields]
    assert got == values, (ip, got)
PY

[ "$second_rc" -eq 1 ] || fail "second scan exit code $second_rc: $(cat "$work/second.err")"
grep -q '\[e\] mN_init: ' "$work/second.err" || fail "no mN_init entry: $(cat "$work/second.err")"
grep -q 'cannot open UDP port 15192' "$work/second.err" || fail "$(cat "$work/second.err")"
[ ! -s "$work/second.out" ] || fail "second scan printed: $(cat "$work/second.out")"

# This build has no SQLite: --history says so in one line.
set +e
scan --history 'C:\history.db' >"$work/history.out" 2>"$work/history.err"
history_rc=$?
set -e
strip_cr "$work"/history.*
[ "$history_rc" -eq 1 ] || fail "--history exit code $history_rc: $(cat "$work/history.err")"
[ "$(cat "$work/history.err")" = 'lanspotter-scan: history C:\history.db: this build has no history (it comes without SQLite)' ] ||
  fail "--history: $(cat "$work/history.err")"

# The agent's metrics endpoint on Winsock: a scrape, a request with a body refused without its
# body being read, a scrape answered while idle connections are open.
scan --watch --metrics 15193 \
  >"$work/agent.out" 2>"$work/agent.err" &
agent=$!
ip netns exec "$ns_scan" python3 - <<'PY' || fail "metrics endpoint: $(cat "$work/agent.err")"
import socket, time

def request(text, timeout=10):
    with socket.create_connection(("127.0.0.1", 15193), timeout=timeout) as s:
        s.sendall(text)
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return answer.decode(errors="replace")
            answer += chunk

scrape = b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
end = time.monotonic() + 60
metrics = ""
build = 'lanspotter_build_info{version="2.0.0.0",platform="win64"} 1\n'
while build not in metrics and time.monotonic() < end:
    try:
        metrics = request(scrape)
    except OSError:
        time.sleep(0.2)
assert metrics.startswith("HTTP/1.1 200 ") and build in metrics, metrics
body = request(b"GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1500000000\r\n\r\nabc")
assert body.startswith("HTTP/1.1 413 "), body
idle = [socket.create_connection(("127.0.0.1", 15193), timeout=10) for _ in range(50)]
assert request(scrape).startswith("HTTP/1.1 200 ")
PY
ip netns exec "$ns_scan" "${wine_env[@]}" wineserver -k 2>/dev/null || true
wait "$agent" || true

# A Linux program holding the port keeps the scanner out just as well.
ip netns exec "$ns_scan" "$devsim" answer --duration 30 >"$work/holder.out" 2>&1 &
for _ in $(seq 50); do
  grep -q ready "$work/holder.out" && break
  sleep 0.1
done
set +e
scan --seconds 1 >"$work/held.out" 2>"$work/held.err"
held_rc=$?
set -e
strip_cr "$work"/held.*
[ "$held_rc" -eq 1 ] || fail "scan on a held port: exit code $held_rc: $(cat "$work/held.err")"
grep -q 'cannot open UDP port 15192' "$work/held.err" || fail "$(cat "$work/held.err")"

echo "PASS"
