#!/usr/bin/env bash
# Installs the build into a scratch root and builds the Debian package, then checks the
# monitoring agent's service: systemd accepts it without a word, its sandbox rates 2.0 or
# lower, it is installed but not enabled, and its environment file is a conffile that only
# root can read (it may hold the MQTT password).
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr > /dev/null
root="$scratch/root"
unit="$root/usr/lib/systemd/system/lanspotter-agent.service"
defaults="$root/etc/default/lanspotter-agent"
[ -f "$unit" ] || fail "missing /usr/lib/systemd/system/lanspotter-agent.service"
[ -f "$defaults" ] || fail "missing /etc/default/lanspotter-agent"
[ "$(stat -c %a "$defaults")" = 600 ] || fail "/etc/default/lanspotter-agent has mode $(stat -c %a "$defaults")"

# The paths of the prefix chosen at install time, not at configure time.
grep -qx 'ExecStart=/usr/bin/lanspotter-scan --watch --history /var/lib/lanspotter/history.db $LANSPOTTER_AGENT_OPTIONS' "$unit" ||
  fail "unit does not start /usr/bin/lanspotter-scan --watch with its history: $(grep ExecStart= "$unit")"
# The history's folder, which systemd makes for the dynamic user.
grep -qx 'StateDirectory=lanspotter' "$unit" || fail "unit lacks StateDirectory=lanspotter"
grep -qx 'EnvironmentFile=-/etc/default/lanspotter-agent' "$unit" || fail "unit reads another environment file"

# Bounds for what hostile clients can make it hold: descriptors above the metrics endpoint's
# 4,096 connections, a few threads, and memory.
for limit in LimitNOFILE=8192 TasksMax=32 MemoryMax=256M; do
  grep -qx "$limit" "$unit" || fail "unit lacks $limit"
done

# systemd is not running here: verify against the scratch root, with the system's own units
# (the targets the service is ordered after) beside it, and the installed man page for
# Documentation=. Unknown or unparsable settings are only logged, so any output fails.
mkdir -p "$root/lib/systemd"
cp -a /lib/systemd/system "$root/lib/systemd/"
report=$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" lanspotter-agent.service 2>&1) ||
  fail "systemd-analyze verify: $report"
[ -z "$report" ] || fail "systemd-analyze verify is not clean: $report"

# Exposure 2.0 is 20 on the scale of --threshold.
security=$(systemd-analyze security --offline=true --root="$root" --threshold=20 lanspotter-agent.service 2>&1) ||
  fail "exposure above 2.0: $(tail -n 1 <<< "$security")"
grep -E -q 'Overall exposure level for lanspotter-agent.service: [0-2]\.[0-9]' <<< "$security" ||
  fail "no exposure level: $security"
echo "$(grep 'Overall exposure' <<< "$security")"

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB > /dev/null)
deb=$(ls "$scratch"/lanspotter_*.deb)
contents=$(dpkg-deb -c "$deb")
grep -q ' ./usr/lib/systemd/system/lanspotter-agent.service$' <<< "$contents" || fail "package lacks the service"
grep -q '^-rw------- root/root .* ./etc/default/lanspotter-agent$' <<< "$contents" ||
  fail "package lacks /etc/default/lanspotter-agent readable by root only"
grep -q ' ./usr/share/lanspotter/prometheus/lanspotter-alerts.yml$' <<< "$contents" || fail "package lacks the alert rules"
! grep -q '\.wants/' <<< "$contents" || fail "package enables a unit"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/default/lanspotter-agent ||
  fail "/etc/default/lanspotter-agent is not a conffile"
dpkg-deb -x "$deb" "$scratch/deb"
cmp "$scratch/deb/usr/lib/systemd/system/lanspotter-agent.service" "$unit" ||
  fail "the package's service differs from the installed one"
echo "agent service installed, packaged and hardened"
