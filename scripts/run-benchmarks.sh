#!/usr/bin/env bash
# Runs every benchmark of a build tree, then the scripted ones under bench/.
# Shell benchmarks take the build tree as their first argument; the page's
# benchmarks (.mjs) take arguments of their own (run counts), so they get no
# argument and run from app/, where the page's tools are installed. Every
# benchmark sees the tree, as an absolute path, in VELTRANE_BUILD_TREE.
# One failing benchmark does not stop the others; the run fails at the end.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-build-release}
if [ ! -d "$tree" ]; then
    echo "run-benchmarks: build tree $tree not found" >&2
    exit 1
fi
tree=$(cd "$tree" && pwd)
export VELTRANE_BUILD_TREE="$tree"
failed=()

run() {
    local name=$1
    shift
    echo "== $name"
    if ! "$@"; then
        echo "== $name FAILED" >&2
        failed+=("$name")
    fi
}

for binary in "$tree"/bench/*_bench; do
    [ -x "$binary" ] || continue
    run "$(basename "$binary")" "$binary"
done
for script in "$root"/bench/*.sh "$root"/bench/*.mjs; do
    [ -f "$script" ] || continue
    case "$script" in
        *.sh) run "$(basename "$script")" bash "$script" "$tree" ;;
        *.mjs) run "$(basename "$script")" bash -c 'cd "$1/app" && node "$2"' run "$root" "$script" ;;
    esac
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "run-benchmarks: failed: ${failed[*]}" >&2
    exit 1
fi
