#!/usr/bin/env bash
# Runs every libFuzzer target (or those named) for SECONDS each, from the seeds in fuzz/corpus.
# New inputs go to build/fuzz/corpus, crashes to build/fuzz/crashes. Builds the targets first.
#   scripts/fuzz.sh SECONDS [TARGET]...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET]...}
shift
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(address datagram device_fields feeder_pages interfaces_file settings_file update_address update_document)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/crashes
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  echo "== $target: ${seconds}s"
  build/fuzz/fuzz/"fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$target-" \
    "build/fuzz/corpus/$target" "fuzz/corpus/$target"
done
