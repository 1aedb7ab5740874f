#!/usr/bin/env bash
# relief_compare.sh [--runs N] [--pin CPUS] IMAGE
#
# The picture-to-triangle-file job: `imagebench --relief IMAGE --stl OUT`
# against OpenSCAD's `openscad -o OUT.stl` of `surface(file = "IMAGE");`, as
# whole processes paired by farm-bench (A = imagebench, B = openscad; quote
# the medians, the A/B ratio and the peaks). Environment: IMAGEBENCH (default
# build/bench/imagebench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
pin=()
while [ $# -gt 1 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --pin) pin=(--pin "$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--runs N] [--pin CPUS] IMAGE" >&2; exit 2; }
image=$(realpath "$1")
bench=${IMAGEBENCH:-$root/build/bench/imagebench}
[ -x "$bench" ] || { echo "no $bench: build the imagebench target in Release" >&2; exit 2; }
command -v openscad >/dev/null || { echo "no openscad" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'surface(file = "%s");\n' "$image" >"$tmp/relief.scad"
"$bench" --relief "$image" --stl "$tmp/a.stl"
farm-bench -n "$runs" "${pin[@]}" --timeout 3600 \
  --vs "openscad -o $tmp/b.stl $tmp/relief.scad" \
  -- "$bench" --relief "$image" --stl "$tmp/a.stl"
