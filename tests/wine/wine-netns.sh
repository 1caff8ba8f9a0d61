#!/usr/bin/env bash
# The network namespace and the fresh Wine prefix in which the Windows build's tests run.
#
#   wine-netns.sh setup NAMESPACE PREFIX     makes both and starts Wine's server in the namespace
#   wine-netns.sh cleanup NAMESPACE PREFIX   stops the server and removes both
#
# Wine's server creates the sockets of every Wine program: started anywhere else, it would send
# the tests' broadcasts from the machine's real network. So the server is started here, inside
# the namespace, kept running until cleanup, and checked to be there.
set -euo pipefail

command=$1 ns=$2 prefix=$3
wine_env=(env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=")

namespace_exists() {
  ip netns list | awk '{print $1}' | grep -qx "$ns"
}

cleanup() {
  if namespace_exists; then
    ip netns exec "$ns" "${wine_env[@]}" wineserver -k 2>/dev/null || true
    local pids
    pids=$(ip netns pids "$ns" || true)
    if [ -n "$pids" ]; then
      kill -9 $pids 2>/dev/null || true
    fi
    ip netns delete "$ns"
  fi
  rm -rf "$prefix" "$prefix.log"
}

# Every process of the prefix's server (its working directory is the server directory that
# Wine names after the prefix's device and inode) must be in the namespace.
check_server_in_namespace() {
  local dir ns_net found=0 p
  dir=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  ns_net=$(ip netns exec "$ns" readlink /proc/self/ns/net)
  for p in /proc/[0-9]*; do
    [[ "$(readlink "$p/cwd" 2>/dev/null)" == */"$dir" ]] || continue
    found=1
    if [ "$(readlink "$p/ns/net")" != "$ns_net" ]; then
      echo "wine-netns: Wine's server ${p#/proc/} runs outside $ns" >&2
      return 1
    fi
  done
  if [ "$found" -ne 1 ]; then
    echo "wine-netns: no Wine server found for $prefix" >&2
    return 1
  fi
}

case "$command" in
  setup)
    if [ "$(id -u)" -ne 0 ]; then
      echo "wine-netns: makes a network namespace and needs root" >&2
      exit 1
    fi
    cleanup  # what an interrupted run left
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" route add default dev lo
    # Twenty addresses, more than the 13 entries of a fixed 1 KiB interface list. They are
    # from 198.18.0.0/15, a block set aside for network tests, on a cable that leads nowhere.
    ip -n "$ns" link add lsveth0 type veth peer name lsveth1
    ip -n "$ns" link set lsveth0 up
    ip -n "$ns" link set lsveth1 up
    for i in $(seq 1 20); do
      ip -n "$ns" addr add "198.18.$i.1/24" dev lsveth0
    done
    mkdir -m 700 "$prefix"
    # The server and what wineboot starts outlive this script: they must not hold its output,
    # or ctest would wait for them.
    ip netns exec "$ns" "${wine_env[@]}" wineserver -p </dev/null >"$prefix.log" 2>&1
    ip netns exec "$ns" "${wine_env[@]}" wineboot -i </dev/null >>"$prefix.log" 2>&1
    check_server_in_namespace
    echo "Wine's server runs in $ns"
    ;;
  cleanup)
    cleanup
    ;;
  *)
    echo "usage: $0 setup|cleanup NAMESPACE PREFIX" >&2
    exit 2
    ;;
esac
