#!/usr/bin/env bash
# The time from a click to its effect with a Pinyin preedit open, next to plain typed text
# (bench/click_after_preedit.py), in the given tree.
# Usage: bench/click-after-preedit.sh [BUILD_TREE]
set -euo pipefail
tree=$(cd "${1:-build-release}" && pwd)
VELTRANE_EXE="$tree/app/native/veltrane" VELTRANE_ARTIFACTS="$tree/bench-artifacts" \
    exec /usr/bin/python3 "$(dirname "$0")/click_after_preedit.py"
