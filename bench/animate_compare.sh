#!/usr/bin/env bash
# animate_compare.sh [--pairs N] [--frames N] [--size WxH] MODEL...
#
# Named views played as an animation: orbitbench --animate N (the document's
# open, then two named views a quarter turn apart with N frames between, no
# delay, each frame finished) against f3d opening the same file and playing
# the same quarter turn from an interaction log (a left drag of N + 2 mouse
# moves over 0.45 of the view's width, which f3d's trackball turns by 90
# degrees), each as a whole process on one Xvfb of the script's own
# (llvmpipe), in pairs that alternate which goes first (one warm-up pair,
# then N pairs, default 5). Prints the medians of wall time and peak memory
# and of the pair-by-pair ratios (orbitbench / f3d), and the medians of
# orbitbench's own stages.
# Environment: ORBITBENCH (default build/bench/orbitbench, built in Release
# when missing), F3D (default f3d), XVFB_DISPLAY (the Xvfb's display number,
# default the first free from 90).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
frames=100
size=1000x600
option() {
  case $1 in
    --frames) frames=$2 ;;
    --size) size=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args "[--pairs N] [--frames N] [--size WxH] MODEL..." "$@"
orbit_peers

own_xvfb "$width" "$height"

# The quarter turn for f3d: N + 2 moves over 0.45 of the width.
{
  cy=$((height / 2)) span=$((width * 45 / 100)) x0=$((width / 2 - width * 45 / 200))
  echo "# StreamVersion 1.1"
  echo "EnterEvent $x0 $cy 0 0 0 0 0"
  echo "MouseMoveEvent $x0 $cy 0 0 0 0 0"
  echo "LeftButtonPressEvent $x0 $cy 0 0 0 0 0"
  for ((i = 1; i <= frames + 2; ++i)); do
    echo "MouseMoveEvent $((x0 + span * i / (frames + 2))) $cy 0 0 0 0 0"
  done
  echo "LeftButtonReleaseEvent $((x0 + span)) $cy 0 0 0 0 0"
} >"$tmp/moves.log"

run_animate() {
  timed "$tmp/ours" "$tmp/out" "$orbitbench" --size "$size" --animate "$frames" "$model"
  awk '$1 == "stage" {print $2, $3}' "$tmp/out" >>"$tmp/stages"
  awk '$1 == "count" && $2 == "frames" {print "frames", $3}' "$tmp/out" | tail -1 >"$tmp/frames"
}

echo "pairs: $pairs after one warm-up pair; $frames frames between at $size; ratios orbitbench / f3d, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/ours" "$tmp/f3d" "$tmp/stages"
  alternate run_animate f3d_play
  echo "model $model"
  cat "$tmp/frames"
  pair_medians "$tmp/ours" "$tmp/f3d"
  print_pair_medians orbitbench f3d
  print_stage_medians "$tmp/stages" 12
done
