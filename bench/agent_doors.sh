#!/usr/bin/env bash
# Hostile HTTP clients against the agent's metrics port (bench/agent_doors.py does the work):
# a request announcing a 1.5 GB body, 100,000 header lines of 8 KB, 256 parallel scrapes, then
# 3,000 idle and 500 slowloris connections held open (reopened as the agent closes them) while
# a scrape is timed every second, and last SIGTERM with all of them open. Prints the scrape
# times, the agent's resident memory before and at its peak in each phase, and how long it took
# to end. The goals: every scrape answered within 1 s, memory up by at most 64 MB, the end
# within 1 s of SIGTERM.
#
# The agent runs alone on loopback in a network namespace of its own (it broadcasts):
#
#   unshare --net -- bench/agent_doors.sh [options]
#
#   --idle N      idle connections (default 3000)
#   --slow N      slowloris connections (default 500)
#   --seconds S   how long the scrapes are timed among them (default 30)
#   --parallel N  parallel scrapes (default 256)
#   --scan FILE   the lanspotter-scan to attack (default build/test/src/cli/lanspotter-scan)
set -euo pipefail

scan=build/test/src/cli/lanspotter-scan
py_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --idle | --slow | --seconds | --parallel) py_args+=("$1" "$2"); shift 2 ;;
    --scan) scan=$2; shift 2 ;;
    *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

links=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort -u | tr '\n' ' ')
if [ "$links" != "lo " ] || [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "run me inside: unshare --net -- $0" >&2
  exit 2
fi
ip link set lo up
ip route add default dev lo 2>/dev/null || true

# The unit's own descriptor limit, for the agent and for the clients.
ulimit -n 8192
port=15193
work=$(mktemp -d)
agent_pid=""
cleanup() {
  if [ -n "$agent_pid" ]; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$scan" --watch --interfaces /nonexistent/interfaces --metrics "$port" >"$work/agent.out" 2>"$work/agent.err" &
agent_pid=$!
for _ in $(seq 1 100); do
  if python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
echo "agent: $scan, pid $agent_pid, nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$(dirname "$0")/agent_doors.py" --pid "$agent_pid" --port "$port" "${py_args[@]}"
status=0
wait "$agent_pid" || status=$?
agent_pid=""
echo "agent exit status: $status"
