#!/usr/bin/env bash
# drawgen_compare.sh [--pairs N] MODEL.stl...
#
# 2D drawings generated from a model against OpenSCAD's projection() of the
# same four views, each as a whole process, in pairs that alternate which
# goes first (one warm-up pair, then N pairs, default 5), per model:
#   drawbench MODEL.stl                 (the drawing as Generate makes it:
#                                        front, left, top and 3D views with
#                                        visible and hidden lines, header
#                                        block, layout)
#   openscad -o OUT.dxf VIEWS.scad      (projection() of the model imported
#                                        and turned to the front, left, top
#                                        and axonometric views, side by side,
#                                        written as DXF)
# Prints per model both medians of wall seconds and peak memory and the
# medians of the pair-by-pair ratios (drawbench / openscad), drawbench's view
# and line counts with its generate stage, and the DXF's entity count; at the
# end the median of the models' wall-time ratios. openscad is Debian's
# openscad (installed when missing).
# Environment: DRAWBENCH (default build/bench/drawbench, built in Release
# when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
need_peers openscad:openscad

drawbench=${DRAWBENCH:-$root/build/bench/drawbench}
release_build "$drawbench" drawbench

count_of() { awk -v n="$2" '$1 == "count" && $2 == n {print $3}' "$1"; }
stage_median() { awk -v n="$2" '$1 == "stage" && $2 == n {print $3}' "$1" | median; }

# views_scad MODEL OUT: the four views of the model, far apart, one 2D result.
views_scad() {
  local path
  path=$(realpath "$1")
  cat >"$2" <<EOF
module m() import("$path");
projection() rotate([90, 0, 0]) m();
translate([100000, 0]) projection() rotate([90, 0, 90]) m();
translate([0, -100000]) projection() m();
translate([100000, -100000]) projection() rotate([-54.7356, 0, -45]) m();
EOF
}

echo "pairs: $pairs after one warm-up pair; ratios are drawbench / openscad, medians of the pairs"
ratios=()
for model in "${models[@]}"; do
  : >"$tmp/A"; : >"$tmp/B"; : >"$tmp/stages"
  views_scad "$model" "$tmp/views.scad"
  run_draw() {
    timed "$tmp/A" "$tmp/a" "$drawbench" "$model"
    cat "$tmp/a" >>"$tmp/stages"
  }
  run_scad() { timed "$tmp/B" "$tmp/b" openscad -o "$tmp/o.dxf" "$tmp/views.scad"; }
  alternate run_draw run_scad
  pair_medians "$tmp/A" "$tmp/B"
  ratios+=("$rw")
  entities=$(awk 'prev == "0" && $1 != "SECTION" && $1 != "ENDSEC" && $1 != "EOF" {n++} {prev = $1} END {print n + 0}' "$tmp/o.dxf")
  echo "model $model: views $(count_of "$tmp/a" views), header $(count_of "$tmp/a" header)," \
       "failed $(count_of "$tmp/a" failed_views), visible $(count_of "$tmp/a" visible_polylines)," \
       "hidden $(count_of "$tmp/a" hidden_polylines) polylines, generate $(stage_median "$tmp/stages" generate) s;" \
       "DXF entities $entities"
  print_pair_medians "drawbench" "openscad"
  rm -f "$tmp/o.dxf"
done
printf 'median of the models'"'"' wall-time ratios: %s\n' "$(printf '%s\n' "${ratios[@]}" | median)"
