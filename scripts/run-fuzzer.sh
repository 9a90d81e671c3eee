#!/usr/bin/env bash
# Runs a libFuzzer binary for a bounded time on a copy of its committed seed corpus.
# Any crash, leak or sanitizer report makes libFuzzer exit non-zero, which fails the test.
set -euo pipefail
binary=$1
seeds=$2
work=$3
seconds=${4:-60}
rm -rf "$work"
mkdir -p "$work"
if [ -d "$seeds" ]; then
    cp -r "$seeds"/. "$work"/
fi
# Inputs may grow well past the 16 KiB that the decoder stages its output in; left to itself,
# libFuzzer would keep them to the size of the largest seed.
max_len=131072
cd "$(dirname "$work")"
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -max_len="$max_len" -artifact_prefix="$work-" "$work"
