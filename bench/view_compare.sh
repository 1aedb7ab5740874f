#!/usr/bin/env bash
# view_compare.sh [--pairs N] [--frames N] [--refresh N] [--size WxH] MODEL...
#
# Opening a model and turning the view: orbitbench (the document's open, then
# N frames of 10 pixel drags through the real view) against f3d opening the
# same file and playing the same moves from an interaction log (a left drag
# of N mouse moves of 10 pixels), each as a whole process on one Xvfb of the
# script's own (llvmpipe), in pairs that alternate which goes first (one
# warm-up pair, then N pairs, default 5). Prints the medians of wall time and
# peak memory and of the pair-by-pair ratios (orbitbench / f3d), and the
# medians of orbitbench's own stages. With --refresh N, orbitbench also
# rebuilds the model's displays N times after the open, as a change of
# shading accuracy does (its stage `refresh`).
# Environment: ORBITBENCH (default build/bench/orbitbench, built in Release
# when missing), F3D (default f3d, installed from Debian when missing),
# XVFB_DISPLAY (the Xvfb's display number, default the first free from 90).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
frames=100
refresh=0
size=1000x600
option() {
  case $1 in
    --frames) frames=$2 ;;
    --refresh) refresh=$2 ;;
    --size) size=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args "[--pairs N] [--frames N] [--refresh N] [--size WxH] MODEL..." "$@"
orbit_peers

own_xvfb "$width" "$height"

# The same drag for f3d.
f3d_moves "$tmp/moves.log" "$width" "$height" "$frames"

run_orbit() {
  timed "$tmp/ours" "$tmp/out" "$orbitbench" --size "$size" --frames "$frames" --refresh "$refresh" "$model"
  awk '$1 == "stage" {print $2, $3}' "$tmp/out" >>"$tmp/stages"
}

echo "pairs: $pairs after one warm-up pair; $frames frames, $refresh refreshes at $size; ratios orbitbench / f3d, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/ours" "$tmp/f3d" "$tmp/stages"
  alternate run_orbit f3d_play
  echo "model $model"
  pair_medians "$tmp/ours" "$tmp/f3d"
  print_pair_medians orbitbench f3d
  print_stage_medians "$tmp/stages" 12
done
