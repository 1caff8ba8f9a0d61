#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window under Xvfb, in a private network with simulated
# receivers, so that its PINGs never reach a real network.
#   sudo tests/gui/screenshot.sh BUILD_DIR [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?build directory}")
output=$(realpath -m "${2:-docs/screenshot.png}")
# The window's title carries the version the build was configured with.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }

if [ "${LANSPOTTER_IN_NETNS:-}" != 1 ]; then
  exec unshare --net -- env LANSPOTTER_IN_NETNS=1 "$0" "$@"
fi

devices="lanspotter-shot-$$"
config=$(mktemp -d)
cleanup() {
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  [ -n "${silent_sim:-}" ] && kill "$silent_sim" 2>/dev/null || true
  [ -n "${web:-}" ] && kill "$web" 2>/dev/null || true
  ip netns delete "$devices" 2>/dev/null || true
  rm -rf "$config"
}
trap cleanup EXIT

# This namespace is the PC; the devices sit behind a veth cable in a namespace of their own.
ip link set lo up
ip netns add "$devices"
ip link add eth0 type veth peer name eth0 netns "$devices"
ip addr add 10.77.0.1/24 dev eth0
ip link set eth0 up
ip route add default dev eth0
ip -n "$devices" link set lo up
for host in 21 22 23 24 35 36; do
  ip -n "$devices" addr add "10.77.0.$host/24" dev eth0
done
ip -n "$devices" link set eth0 up

ip netns exec "$devices" "$build/tools/devsim/lanspotter-devsim" answer \
  10.77.0.21 'RX-300,rx-roof,x,3.10.2,00:1A:2B:3C:4D:21,12d 04:11,41.5' \
  10.77.0.23 'MicroRX,rx-lab,x,1.4.0,00:1A:2B:3C:4D:23,0d 01:05,44.2' \
  10.77.0.24 'RX-300,n/a,x,3.9.8,00:1A:2B:3C:4D:24,41d 07:30,36.9' \
  10.77.0.35 'RX-500,rx-mast-west,x,7.2,00:1A:2B:3C:4D:35,8d 13:02,51.0' \
  10.77.0.36 'MicroRX,rx-field,x,1.4.1,00:1A:2B:3C:4D:36,2d 09:17,47.3' \
  > /dev/null &
sim=$!
# One receiver answers only the first two rounds: kept in the list, it is shown silent.
ip netns exec "$devices" "$build/tools/devsim/lanspotter-devsim" answer --duration 16 \
  10.77.0.22 'RX-300,rx-garage,x,3.10.2,00:1A:2B:3C:4D:22,3d 22:40,38.0' > /dev/null &
silent_sim=$!

# An update service on loopback that names a newer version, so that the badge shows.
mkdir -p "$config/www/lanspotter"
printf '{"linux64": {"version": "2.1.0.0", "download": "https://www.example.com/lanspotter/"}}' \
  > "$config/www/lanspotter/lanspotter-maintain.php"
(cd "$config/www" && exec python3 -m http.server --bind 127.0.0.1 18080) > /dev/null 2>&1 &
web=$!

mkdir -p "$(dirname "$output")"
mkdir -p "$config/LanSpotter"
printf '[gui]\nleft=40\ntop=40\n[table]\nColUp=1\nColTemp=1\nKeepSilent=1\n' > "$config/LanSpotter/lanspotter.ini"
XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$config/state" \
LANSPOTTER_UPDATE_URL=http://127.0.0.1:18080/lanspotter/lanspotter-maintain.php xvfb-run -a -s "-screen 0 1280x720x24" sh -c "
  '$build/src/gui/lanspotter' & app=\$!
  # Silent 21 s after its last answer (about 10 s in), marked at the detection after that.
  sleep 50
  xdotool search --sync --name 'LanSpotter $version' windowfocus --sync
  xdotool key ctrl+f
  xdotool type --delay 50 rx-3
  sleep 1
  import -window 'LanSpotter $version' '$output'
  kill \$app
"
echo "$output"
