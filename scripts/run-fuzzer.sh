#!/usr/bin/env bash
# Runs a libFuzzer binary for a bounded time on a copy of its committed seed corpus.
# Any crash, leak or sanitizer report makes libFuzzer exit non-zero, which fails the test; so does
# a run whose mutated inputs never grew past the 16 KiB that the decoder stages its output in.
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
# Inputs may grow well past the 16 KiB staging buffer. Left to its length control, libFuzzer raises
# its limit on mutated inputs so slowly that in minutes they stay a few times the longest seed; off,
# mutation may reach max_len from the start.
max_len=131072
staging=16384
log="$work.log"
cd "$(dirname "$work")"
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -max_len="$max_len" -len_control=0 -artifact_prefix="$work-" "$work" 2>&1 | tee "$log" ||
    status=$?
if [ "$status" -ne 0 ]; then
    exit "$status"
fi

# The target prints, as the process ends, how many distinct inputs past the staging buffer it ran.
# More of them than the seeds hold means that mutated inputs went there.
report=$(grep -E "^distinct inputs run past $staging bytes: " "$log" | tail -n 1 || true)
if [ -z "$report" ]; then
    echo "run-fuzzer: the target did not report the long inputs it ran" >&2
    exit 1
fi
ran=$(sed -E 's/^[^:]*: ([0-9]+).*/\1/' <<<"$report")
long_seeds=0
if [ -d "$seeds" ]; then
    long_seeds=$(find "$seeds" -type f -size +"$staging"c | wc -l)
fi
if [ "$ran" -le "$long_seeds" ]; then
    echo "run-fuzzer: no mutated input past $staging bytes was run ($report;" \
        "$long_seeds seeds are that long)" >&2
    exit 1
fi
echo "run-fuzzer: mutated inputs past $staging bytes were run ($report;" \
    "$long_seeds seeds are that long)"
