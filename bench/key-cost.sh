#!/usr/bin/env bash
# The cost of a typed key in a short and a long matrix (bench/key_cost.py), in the given tree.
# Usage: bench/key-cost.sh [BUILD_TREE]
set -euo pipefail
tree=$(cd "${1:-build-release}" && pwd)
VELTRANE_EXE="$tree/app/native/veltrane" VELTRANE_ARTIFACTS="$tree/bench-artifacts" \
    exec /usr/bin/python3 "$(dirname "$0")/key_cost.py"
