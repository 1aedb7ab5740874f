#!/usr/bin/env bash
# fillgap_compare.sh [--pairs N] MODEL.stl...
#
# Whole-process comparison of Fix Model > Fill Gaps as the program runs it
# (openbench --fill-gaps: open, Verify Shells with gaps, Fill Gap on every gap
# curve, Verify Shells again) with ADMesh's hole filling, in paired runs that
# alternate which program goes first (one warm-up pair, then N pairs, default
# 5):
#   openbench --fill-gaps MODEL
#   admesh --fill-holes -b OUT MODEL
# It prints both medians of wall seconds and peak memory (/usr/bin/time), the
# median of the pair-by-pair ratios (openbench / admesh), the medians of
# openbench's stages and its counts of the last run (gaps, gaps filled, open
# edges before and after). The usual model is the 1M sphere of
# ../shared/data/make-big.sh with a band of facets removed
# (bench/remove_band.py). Environment: OPENBENCH (default
# build/bench/openbench), built in Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
need_peers admesh:admesh

openbench=${OPENBENCH:-$root/build/bench/openbench}
release_build "$openbench" openbench

echo "pairs: $pairs after one warm-up pair; ratios are openbench / admesh, medians of the pairs; transparent huge pages: $(thp_setting)"
for model in "${models[@]}"; do
  ob=("$openbench" --fill-gaps "$model")
  ad=(admesh --fill-holes -b "$tmp/admesh.stl" "$model")
  : >"$tmp/A"; : >"$tmp/B"; : >"$tmp/stages"
  run_ob() {
    timed "$tmp/A" "$tmp/out" "${ob[@]}"
    awk '$1 == "stage" {print $2, $3}' "$tmp/out" >>"$tmp/stages"
  }
  run_ad() { timed "$tmp/B" /dev/null "${ad[@]}"; }
  alternate run_ob run_ad
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model"
  printf '  %-10s openbench %9.3f   admesh --fill-holes %9.3f   ratio %.2f\n' "wall s" "$aw" "$bw" "$rw"
  printf '  %-10s openbench %9.1f   admesh --fill-holes %9.1f   ratio %.2f\n' "peak MB" \
    "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
  # The warm-up run's stages are left out.
  n=$(awk '{print $1}' "$tmp/stages" | awk '!seen[$0]++' | wc -l)
  tail -n +$((n + 1)) "$tmp/stages" >"$tmp/S"
  for stage in $(awk '{print $1}' "$tmp/S" | awk '!seen[$0]++'); do
    printf '  stage %-14s %9.3f s\n' "$stage" "$(awk -v s="$stage" '$1 == s {print $2}' "$tmp/S" | median)"
  done
  awk '$1 == "count" {printf "  count %-18s %s\n", $2, $3}' "$tmp/out"
done
