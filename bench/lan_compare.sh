#!/usr/bin/env bash
# Discovery at scale on a LAN of network namespaces: N simulated receivers on one device host,
# a scanning host, both on a bridge.
#
#   compare    times lanspotter-scan against `arp-scan --localnet` and `nmap -sn -n` on the same
#              LAN, run after run, and counts what each found
#   stock-cap  the receivers answer each scan's PINGs with one burst; lanspotter-scan runs with
#              Debian's stock receive-buffer cap (the LD_PRELOAD shim rcvbuf_cap.c) and with
#              this machine's cap, and the devices each scan lists are counted
#   busy       the receivers answer every PING (each round's two broadcast PINGs: two bursts);
#              lanspotter-scan runs with the stock cap beside a CPU-bound process on each core;
#              the devices each scan lists are counted, and the scans that said replies were lost
#
# Sends datagrams, so it runs only in a network namespace of its own that holds nothing but
# loopback; all the traffic stays in the namespaces it makes there:
#
#   unshare --net -- bench/lan_compare.sh [options]
#
#   --devices LIST  receivers per LAN, comma-separated (default 250)
#   --runs R        runs per tool and size (default 3)
#   --mode M        compare, stock-cap, busy or both (compare and stock-cap; default both)
#   --build DIR     build tree holding lanspotter-scan and lanspotter-devsim (default build/bench)
#   --install       only install the missing tools with apt (needs the machine's network)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
devices_list=250
runs=3
mode=both
build=build/bench
install_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --devices) devices_list=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --mode) mode=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --install) install_only=1; shift ;;
    *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
case "$mode" in compare | stock-cap | busy | both) ;; *) echo "--mode is compare, stock-cap, busy or both" >&2; exit 2 ;; esac

# Only loopback, and not the network namespace of the machine's first process.
isolated() {
  [ "$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort -u | tr '\n' ' ')" = "lo " ] || return 1
  local own init
  own=$(readlink /proc/self/ns/net)
  init=$(readlink /proc/1/ns/net 2>/dev/null || true)
  [ "$own" != "$init" ]
}

packages=(arp-scan nmap iproute2 gcc libc6-dev python3)
# The busy mode runs the scanner alone.
if [ "$mode" = busy ]; then
  packages=(iproute2 gcc libc6-dev python3 util-linux)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  if isolated; then
    echo "missing: ${missing[*]}; install them first (apt needs the machine's network):" >&2
    echo "  $0 --install" >&2
    exit 2
  fi
  "$here/../scripts/deps.sh" bench
fi
if [ "$install_only" = 1 ]; then
  exit 0
fi

if ! isolated; then
  echo "refusing to run here: this network namespace has more than loopback." >&2
  echo "Run it in a fresh one of its own: unshare --net -- $0 ..." >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root inside the namespace (ip netns)" >&2
  exit 2
fi
scan_bin=$(realpath "$build/src/cli/lanspotter-scan")
devsim_bin=$(realpath "$build/tools/devsim/lanspotter-devsim")
for b in "$scan_bin" "$devsim_bin"; do
  [ -x "$b" ] || { echo "not built: $b" >&2; exit 2; }
done

ip link set lo up
tag=lsb$$
ns_switch=$tag-switch
ns_scan=$tag-scan
ns_dev=$tag-dev
work=$(mktemp -d /tmp/lanspotter-lan-compare.XXXXXX)

devsim_pid=""
teardown_lan() {
  local ns
  if [ -n "$devsim_pid" ]; then
    kill -TERM "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=""
  fi
  for ns in "$ns_dev" "$ns_scan" "$ns_switch"; do
    if [ -e "/run/netns/$ns" ]; then
      ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
      ip netns delete "$ns" 2>/dev/null || true
    fi
  done
}
cleanup() {
  teardown_lan
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cc -O2 -shared -fPIC -o "$work/rcvbuf_cap.so" "$here/rcvbuf_cap.c" -ldl
mkdir -p "$work/config"
export XDG_CONFIG_HOME=$work/config

# The smallest subnet (at most /24) that holds the scanner and N devices, host numbers ending in
# .0 or .255 left out.
prefix_for() {
  local n=$1 p=24
  while [ $(((1 << (32 - p)) - 2 * ((1 << (32 - p)) / 256))) -lt $((n + 1)) ]; do
    p=$((p - 1))
  done
  echo "$p"
}

# Device i's address: host number i + 2 of 10.77.0.0, skipping .0 and .255.
device_addresses() {
  local n=$1 h=2 i=0
  while [ "$i" -lt "$n" ]; do
    if [ $((h % 256)) -ne 0 ] && [ $((h % 256)) -ne 255 ]; then
      echo "10.77.$((h / 256)).$((h % 256))"
      i=$((i + 1))
    fi
    h=$((h + 1))
  done
}

# Builds the LAN for n devices; the device host answers with `devsim_args`.
setup_lan() {
  local n=$1 prefix=$2
  shift 2
  local ns
  for ns in "$ns_switch" "$ns_scan" "$ns_dev"; do
    ip netns add "$ns"
    ip -n "$ns" link set lo up
  done
  ip -n "$ns_switch" link add br0 type bridge
  ip -n "$ns_switch" link set br0 up
  ip link add eth0 netns "$ns_scan" type veth peer name p-scan netns "$ns_switch"
  ip link add eth0 netns "$ns_dev" type veth peer name p-dev netns "$ns_switch"
  ip -n "$ns_switch" link set p-scan master br0 up
  ip -n "$ns_switch" link set p-dev master br0 up
  ip -n "$ns_scan" addr add "10.77.0.1/$prefix" dev eth0
  ip -n "$ns_scan" link set eth0 up
  # A way out for 255.255.255.255.
  ip -n "$ns_scan" route add default dev eth0
  device_addresses "$n" >"$work/addresses"
  awk -v p="$prefix" '{print "addr add " $1 "/" p " dev eth0"}' "$work/addresses" >"$work/batch"
  ip -n "$ns_dev" -batch "$work/batch"
  ip -n "$ns_dev" link set eth0 up
  awk '{n = NR - 1; printf "%s RX-300,rx-%04d,x,2.4.%d,02:00:00:00:%02X:%02X,12d 03:04,41.5\n", $1, n, n, int(n / 256), n % 256}' \
    "$work/addresses" >"$work/replies"
  ip netns exec "$ns_dev" "$devsim_bin" answer --file "$work/replies" "$@" \
    >"$work/devsim.out" 2>"$work/devsim.err" &
  devsim_pid=$!
  local tries=0
  until grep -q ready "$work/devsim.out"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "the simulator did not start: $(cat "$work/devsim.err")" >&2
      exit 1
    fi
    sleep 0.05
  done
}

# Wall time of one run in seconds, the command's output in $work/out.
timed() {
  local start end
  start=$EPOCHREALTIME
  ip netns exec "$ns_scan" "$@" >"$work/out" 2>"$work/err" || true
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}'
}

count_scan() {
  python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print(len(d))' "$work/out" 2>/dev/null || echo 0
}
count_arp_scan() { awk '/^10\.77\./ {print $1}' "$work/out" | sort -u | wc -l; }
count_nmap() { awk '/^Nmap scan report for / && $NF != "10.77.0.1" {print $NF}' "$work/out" | sort -u | wc -l; }

# "median (min–max)" of the numbers given.
spread() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]}'
}
median() { spread "$@" | awk '{print $1}'; }

summary=()

run_compare() {
  local n=$1 prefix=$2 r
  setup_lan "$n" "$prefix"
  local -a t_scan=() t_arp=() t_nmap=() f_scan=() f_arp=() f_nmap=()
  for r in $(seq "$runs"); do
    t_scan+=("$(timed "$scan_bin" --format json)")
    f_scan+=("$(count_scan)")
    t_arp+=("$(timed arp-scan --localnet -I eth0)")
    f_arp+=("$(count_arp_scan)")
    t_nmap+=("$(timed nmap -sn -n "10.77.0.0/$prefix")")
    f_nmap+=("$(count_nmap)")
  done
  teardown_lan
  local ms ma mn
  ms=$(median "${t_scan[@]}")
  ma=$(median "${t_arp[@]}")
  mn=$(median "${t_nmap[@]}")
  echo "compare: $n receivers on 10.77.0.0/$prefix, $runs runs; wall seconds median (min-max); found per run"
  printf '  %-26s %-26s %s\n' "lanspotter-scan" "$(spread "${t_scan[@]}")" "${f_scan[*]}"
  printf '  %-26s %-26s %s\n' "arp-scan --localnet" "$(spread "${t_arp[@]}")" "${f_arp[*]}"
  printf '  %-26s %-26s %s\n' "nmap -sn -n" "$(spread "${t_nmap[@]}")" "${f_nmap[*]}"
  local ratios
  ratios=$(awk -v s="$ms" -v a="$ma" -v m="$mn" 'BEGIN {printf "%.2f %.2f", s / a, s / m}')
  echo "  lanspotter-scan / arp-scan: ${ratios% *}; lanspotter-scan / nmap: ${ratios#* }"
  summary+=("compare $n: scan $ms s [${f_scan[*]}], arp-scan $ma s [${f_arp[*]}], nmap $mn s [${f_nmap[*]}], ratios ${ratios% *} / ${ratios#* }")
}

# The receive buffer the scanner's socket holds while it runs (ss: rb), with or without the shim.
granted_buffer() {
  local preload=$1
  ip netns exec "$ns_scan" env ${preload:+LD_PRELOAD=$preload} "$scan_bin" --seconds 2 \
    >/dev/null 2>&1 &
  local pid=$! rb=""
  local tries=0
  while [ -z "$rb" ] && [ "$tries" -lt 40 ]; do
    sleep 0.05
    rb=$(ip netns exec "$ns_scan" ss -uamn 'sport = :15192' | grep -o 'rb[0-9]*' | head -1 | tr -d rb)
    tries=$((tries + 1))
  done
  wait "$pid" || true
  echo "${rb:-?}"
}

run_stock_cap() {
  local n=$1 prefix=$2 r
  # One burst a scan: the PINGs to 255.255.255.255 and to the subnet arrive together.
  setup_lan "$n" "$prefix" --holdoff 1000
  local stock machine
  stock=$(granted_buffer "$work/rcvbuf_cap.so")
  machine=$(granted_buffer "")
  local -a f_stock=() f_machine=()
  for r in $(seq "$runs"); do
    # Past the simulator's hold-off: a scan that ends soon after its burst must not leave the
    # next scan's PINGs unanswered.
    sleep 1.1
    timed env LD_PRELOAD="$work/rcvbuf_cap.so" "$scan_bin" --format json >/dev/null
    f_stock+=("$(count_scan)")
    sleep 1.1
    timed "$scan_bin" --format json >/dev/null
    f_machine+=("$(count_scan)")
  done
  teardown_lan
  echo "stock-cap: $n receivers answering one burst a scan, $runs runs; devices listed per run"
  printf '  %-44s %s\n' "stock cap (rmem_max 212992; $stock bytes granted)" "${f_stock[*]}"
  printf '  %-44s %s\n' "this machine's cap ($(cat /proc/sys/net/core/rmem_max); $machine granted)" "${f_machine[*]}"
  summary+=("stock-cap $n: [${f_stock[*]}] at $stock bytes; [${f_machine[*]}] at $machine bytes")
}

run_busy() {
  local n=$1 prefix=$2 r c
  setup_lan "$n" "$prefix"
  local -a busy_pids=()
  for c in $(seq 0 $(($(nproc) - 1))); do
    ip netns exec "$ns_scan" taskset -c "$c" sh -c 'while :; do :; done' &
    busy_pids+=("$!")
  done
  local -a f_busy=() t_busy=()
  local said=0
  for r in $(seq "$runs"); do
    sleep 0.2
    t_busy+=("$(timed env LD_PRELOAD="$work/rcvbuf_cap.so" "$scan_bin" --format json)")
    f_busy+=("$(count_scan)")
    if grep -q "the list may be incomplete" "$work/err"; then
      said=$((said + 1))
    fi
  done
  kill "${busy_pids[@]}" 2>/dev/null || true
  wait "${busy_pids[@]}" 2>/dev/null || true
  teardown_lan
  echo "busy: $n receivers answering every PING, stock cap, a CPU-bound process on each of $(nproc) cores, $runs runs"
  printf '  %-26s %s\n' "listed per run" "${f_busy[*]}"
  printf '  %-26s %s\n' "wall seconds" "$(spread "${t_busy[@]}")"
  printf '  %-26s %s\n' "said replies were lost" "$said of $runs"
  summary+=("busy $n: [${f_busy[*]}], $(median "${t_busy[@]}") s, loss said in $said of $runs")
}

echo "machine: $(nproc) cores, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tools: $("$scan_bin" --version 2>/dev/null | head -1); $(arp-scan --version 2>&1 | head -1); $(nmap --version | head -1)"
IFS=, read -r -a sizes <<<"$devices_list"
for n in "${sizes[@]}"; do
  prefix=$(prefix_for "$n")
  if [ "$mode" = busy ]; then
    run_busy "$n" "$prefix"
    continue
  fi
  if [ "$mode" != stock-cap ]; then
    run_compare "$n" "$prefix"
  fi
  if [ "$mode" != compare ]; then
    run_stock_cap "$n" "$prefix"
  fi
done
echo "summary:"
printf '  %s\n' "${summary[@]}"
