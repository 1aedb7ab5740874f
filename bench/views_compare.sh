#!/usr/bin/env bash
# views_compare.sh [--pairs N] [--view N] MODEL.stl...
#
# Whole-process comparison of a 2D drawing view with OpenSCAD's projection():
#   meshbench --view N MODEL     (File > Open, the drawing's separation, one
#                                 standard view: outline, crossings, hidden lines)
#   openscad -o OUT.dxf VIEW.scad  with projection() of the model imported and
#                                 turned as the view turns it (front: the eye
#                                 on +X, the drawing plane y, z)
# in pairs that alternate which program goes first (one warm-up pair, then N
# pairs, default 5). Prints the medians of wall seconds and peak memory
# (/usr/bin/time), the medians of the pair-by-pair ratios
# (meshbench / openscad), meshbench's own stage views and the line counts of
# both. The usual model is the 1M sphere of ../shared/data/make-big.sh; view
# 0 (front) by default, views 0 to 5 have an OpenSCAD turn here.
# Environment: MESHBENCH (default build/bench/meshbench, built in Release when
# missing), OPENSCAD (default openscad, installed from Debian when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
view=0
option() { case $1 in --view) view=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--view N] MODEL.stl..." "$@"
need_peers
openscad=${OPENSCAD:-openscad}
command -v "$openscad" >/dev/null || { "$root/scripts/deps.sh" openscad; openscad=openscad; }
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench

# The turn that brings the view's eye onto +Z (OpenSCAD projects along Z).
case $view in
  0) turn="rotate([0, -90, 0])" ;;
  1) turn="rotate([0, 90, 0])" ;;
  2) turn="rotate([-90, 0, 0])" ;;
  3) turn="rotate([90, 0, 0])" ;;
  4) turn="" ;;
  5) turn="rotate([180, 0, 0])" ;;
  *) echo "$script: no OpenSCAD turn for view $view" >&2; exit 2 ;;
esac

echo "pairs: $pairs after one warm-up pair; view $view; ratios are meshbench / openscad, medians of the pairs"
for model in "${models[@]}"; do
  abs=$(cd "$(dirname "$model")" && pwd)/$(basename "$model")
  echo "projection(cut = false) $turn import(\"$abs\");" >"$tmp/view.scad"
  : >"$tmp/A"; : >"$tmp/B"; : >"$tmp/stages"
  run_mb() {
    timed "$tmp/A" "$tmp/mb_out" "$meshbench" --view "$view" "$model"
    awk '$1 == "stage" && $2 == "views" {print $3}' "$tmp/mb_out" >>"$tmp/stages"
  }
  run_os() { timed "$tmp/B" /dev/null "$openscad" -o "$tmp/view.dxf" "$tmp/view.scad"; }
  alternate run_mb run_os
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model"
  print_pair_medians meshbench openscad
  printf '  %-10s meshbench %9.3f s\n' "stage views" "$(tail -n +2 "$tmp/stages" | median)"
  printf '  %-10s meshbench visible %s hidden %s   openscad lines %s\n' "lines" \
    "$(awk '$2 == "view_visible" {print $3}' "$tmp/mb_out")" \
    "$(awk '$2 == "view_hidden" {print $3}' "$tmp/mb_out")" \
    "$(grep -c '^LINE$' "$tmp/view.dxf" || true)"
  moved=$(awk '$2 == "moved_vertices" {print $3}' "$tmp/mb_out")
  [[ $moved == 0 ]] || echo "  moved_vertices $moved"
done
