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
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL..." "$@"
need_peers

openbench=${OPENBENCH:-$root/build/bench/openbench}
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$openbench" openbench "$meshbench" meshbench

run_open() { timed "$tmp/open" "$tmp/out" "$openbench" "$model"; }
run_tree() { timed "$tmp/tree" "$tmp/out" "$meshbench" --until tree "$model"; }

echo "pairs: $pairs after one warm-up pair; ratios are open / read+tree, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/open" "$tmp/tree"
  alternate run_open run_tree
  without_warmup "$tmp/open" >"$tmp/O"; without_warmup "$tmp/tree" >"$tmp/T"
  echo "model $model"
  for col in 1 2; do
    name=$(case $col in 1) echo "wall s" ;; 2) echo "peak MB" ;; esac)
    o=$(col_median "$tmp/O" $col); t=$(col_median "$tmp/T" $col)
    r=$(ratio_median "$tmp/O" "$tmp/T" $col)
    if [[ $col -eq 2 ]]; then o=$(kb_to_mb "$o"); t=$(kb_to_mb "$t"); fi
    printf '  %-10s open %9.3f   read+tree %9.3f   ratio %.2f\n' "$name" "$o" "$t" "$r"
  done
done
