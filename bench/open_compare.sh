#!/usr/bin/env bash
# open_compare.sh [--pairs N] MODEL...
#
# The document's open of a model (openbench: file input, merge, model list
# and tree items) against meshbench's read + tree of the same file, each as
# a whole process, in pairs that alternate which goes first (one warm-up
# pair, then N pairs, default 5). Prints the medians of wall time and peak
# memory and the medians of the pair-by-pair ratios (open / read+tree).
# Environment: OPENBENCH, MESHBENCH (default build/bench/..., built in
# Release when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairs=5
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    *) echo "open_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: bench/open_compare.sh [--pairs N] MODEL..." >&2; exit 2; }
command -v /usr/bin/time >/dev/null || "$root/scripts/deps.sh" time

openbench=${OPENBENCH:-$root/build/bench/openbench}
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
if [[ ! -x $openbench || ! -x $meshbench ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
  ninja -C "$root/build" openbench meshbench >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run KIND FILE: one whole process; appends "wall peak_kb" to $tmp/KIND
run() {
  local cmd
  if [[ $1 == open ]]; then cmd=("$openbench" "$2"); else cmd=("$meshbench" --until tree "$2"); fi
  /usr/bin/time -f '%e %M' -o "$tmp/t" "${cmd[@]}" >"$tmp/out" 2>"$tmp/err" ||
    { cat "$tmp/err" >&2; echo "open_compare.sh: failed: $1 $2" >&2; exit 1; }
  cat "$tmp/t" >>"$tmp/$1"
}
median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

echo "pairs: $pairs after one warm-up pair; ratios are open / read+tree, medians of the pairs"
for model in "$@"; do
  rm -f "$tmp/open" "$tmp/tree"
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then run tree "$model"; run open "$model"; else run open "$model"; run tree "$model"; fi
  done
  tail -n +2 "$tmp/open" >"$tmp/O"; tail -n +2 "$tmp/tree" >"$tmp/T"
  echo "model $model"
  for col in 1 2; do
    name=$(case $col in 1) echo "wall s" ;; 2) echo "peak MB" ;; esac)
    o=$(cut -d' ' -f$col "$tmp/O" | median); t=$(cut -d' ' -f$col "$tmp/T" | median)
    r=$(paste -d' ' "$tmp/O" "$tmp/T" | awk -v c=$col '{print ($(c+2) > 0 ? $c/$(c+2) : 0)}' | median)
    if [[ $col -eq 2 ]]; then o=$(awk -v k="$o" 'BEGIN{print k/1024}'); t=$(awk -v k="$t" 'BEGIN{print k/1024}'); fi
    printf '  %-10s open %9.3f   read+tree %9.3f   ratio %.2f\n' "$name" "$o" "$t" "$r"
  done
done
