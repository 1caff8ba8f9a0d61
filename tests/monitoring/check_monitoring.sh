#!/usr/bin/env bash
# The Prometheus files that come with the agent: the shipped alert rules pass promtool and
# their unit tests, and the configuration that docs/monitoring.md shows is valid and loads
# those rules.
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

rules="$src/packaging/prometheus/lanspotter-alerts.yml"
promtool check rules "$rules"
promtool test rules "$src/tests/monitoring/lanspotter-alerts.test.yml"

# The yaml block after the marker, with the rules read from the source tree instead of the
# place the package installs them.
awk '/^<!-- checked: prometheus.yml -->$/ { marker = 1; next }
     marker && /^```yaml$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$src/docs/monitoring.md" |
  sed "s|/usr/share/lanspotter/prometheus/|$src/packaging/prometheus/|" > "$scratch/prometheus.yml"
grep -q 'job_name: lanspotter$' "$scratch/prometheus.yml" || fail "no configuration found in docs/monitoring.md"
checked=$(promtool check config "$scratch/prometheus.yml" 2>&1) || fail "promtool check config: $checked"
echo "$checked"
grep -q "Checking $rules" <<< "$checked" && grep -q 'SUCCESS: 4 rules found' <<< "$checked" ||
  fail "the configuration does not load the shipped alert rules"

# The example of a /targets answer is JSON.
awk '/^```json$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' \
  "$src/docs/monitoring.md" > "$scratch/targets.json"
[ -s "$scratch/targets.json" ] || fail "no /targets example in docs/monitoring.md"
python3 -m json.tool "$scratch/targets.json" > /dev/null || fail "the /targets example is not JSON"
echo "alert rules, their tests and the documented configuration pass promtool"
