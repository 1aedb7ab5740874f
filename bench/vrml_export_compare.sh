#!/usr/bin/env bash
# vrml_export_compare.sh [--pairs N] [--levels 1,3] MODEL.stl...
#
# Whole-process comparison of the VRML export with admesh's, in paired runs
# that alternate which program goes first (one warm-up pair, then N pairs,
# default 5):
#   exportbench --vrml OUT.wrl [--levels L] MODEL.stl   (File > Open, then
#                                 the VR export command's levels and copies)
#   admesh --write-vrml=OUT.wrl MODEL.stl               (read, write VRML 1.0)
# The usual model is the 1M sphere of ../shared/data/make-big.sh. Prints both
# medians of wall seconds and peak memory and the median of the pair-by-pair
# ratios (exportbench / admesh), then the triangles of each level. Environment:
# EXPORTBENCH (default build/bench/exportbench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
levels=1
option() { [[ $1 == --levels ]] && levels=$2; }
pairs_args "[--pairs N] [--levels 1,3] MODEL.stl..." "$@"
need_peers admesh:admesh
exportbench=${EXPORTBENCH:-$root/build/bench/exportbench}
release_build "$exportbench" exportbench
echo "pairs: $pairs after one warm-up pair; ratios are exportbench / admesh, medians of the pairs"
for model in "${models[@]}"; do
  : >"$tmp/A"; : >"$tmp/B"
  run_export() { timed "$tmp/A" "$tmp/a" "$exportbench" --vrml "$tmp/export.wrl" --levels "$levels" "$model"; }
  run_admesh() { timed "$tmp/B" "$tmp/b" admesh "--write-vrml=$tmp/admesh.wrl" "$model"; }
  alternate run_export run_admesh
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model"
  print_pair_medians exportbench admesh
  awk '$1=="count" {printf "  %-10s %s %s\n", "counts", $2, $3}' "$tmp/a"
done
