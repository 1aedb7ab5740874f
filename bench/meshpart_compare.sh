#!/usr/bin/env bash
# meshpart_compare.sh [--pairs N] MODEL.stl...
#
# Whole-process comparison of the meshpart program's parting run with
# ADMesh's read, check and write, in paired runs that alternate which program
# goes first (one warm-up pair, then N pairs, default 5):
#   meshpart -Fb -f MODEL -V7 -Ob -o OUT "-t 3" -b 0 -m 0.001000
#     (the arguments the program's separation command passes)
#   admesh -e -b OUT MODEL
# It prints both medians of wall seconds and peak memory (/usr/bin/time) and
# the median of the pair-by-pair ratios (meshpart / admesh). The usual model
# is the 1M sphere of ../shared/data/make-big.sh. Environment: MESHPART
# (default build/program/meshpart), built in Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
need_peers admesh:admesh

meshpart=${MESHPART:-$root/build/program/meshpart}
release_build "$meshpart" meshpart

echo "pairs: $pairs after one warm-up pair; ratios are meshpart / admesh, medians of the pairs"
for model in "${models[@]}"; do
  mp=("$meshpart" -Fb -f "$model" -V7 -Ob -o "$tmp/pieces" "-t 3" -b 0 -m 0.001000)
  ad=(admesh -e -b "$tmp/admesh.stl" "$model")
  : >"$tmp/A"; : >"$tmp/B"
  run_mp() { rm -f "$tmp"/pieces-*.stl; timed "$tmp/A" /dev/null "${mp[@]}"; }
  run_ad() { timed "$tmp/B" /dev/null "${ad[@]}"; }
  alternate run_mp run_ad
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model ($(ls "$tmp"/pieces-*.stl | wc -l) pieces)"
  printf '  %-12s meshpart %8.3f s   admesh -e -b %8.3f s   ratio %.2f\n' "wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshpart %8.1f MB  admesh -e -b %8.1f MB  ratio %.2f\n' "peak" \
    "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
done
