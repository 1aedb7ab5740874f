#!/usr/bin/env bash
# surface_orbit_compare.sh [--pairs N] [--frames N] [--size WxH] [--patches N] [--vda FILE]
#
# A surface drawn shaded against its triangles drawn as a mesh: orbitbench
# opening a VDA-FS saddle of N x N patches (default 40, written by
# bench/saddle_vda.py when no file is given) and turning the view by N frames
# (default 100; --vda another VDA-FS file), against orbitbench doing the same with the saddle's binary STL
# (meshbench --until triangulate --save-stl, at the saddle's display tolerance:
# its largest box side / 400). Both as whole processes on one Xvfb of the
# script's own, in pairs that alternate which goes first (one warm-up pair,
# then N pairs, default 5). Prints the medians of wall time and peak memory
# and of the pair-by-pair ratios (surface / mesh), and the medians of each
# run's stages.
# Environment: ORBITBENCH, MESHBENCH (default build/bench/orbitbench and
# build/bench/meshbench, built in Release when missing), XVFB_DISPLAY (the
# Xvfb's display number, default the first free from 90).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
frames=100
size=1000x600
patches=40
vda=
option() {
  case $1 in
    --frames) frames=$2 ;;
    --size) size=$2 ;;
    --patches) patches=$2 ;;
    --vda) vda=$2 ;;
    *) return 1 ;;
  esac
}
usage="[--pairs N] [--frames N] [--size WxH] [--patches N] [--vda FILE]"
# No model arguments: the one model is the saddle or the --vda file.
pairs_args "$usage" "$@" -
[[ ${#models[@]} -eq 1 ]] || { echo "usage: bench/$script $usage" >&2; exit 2; }
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "$script: bad size $size" >&2; exit 2; }
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
need_peers Xvfb:xvfb
orbitbench=${ORBITBENCH:-$root/build/bench/orbitbench}
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$orbitbench" orbitbench
release_build "$meshbench" meshbench

if [[ -z $vda ]]; then
  vda="$tmp/saddle.vda"
  python3 "$root/bench/saddle_vda.py" write "$patches" "$vda"
fi
# The saddle's triangles at the display tolerance of the view (shading
# accuracy 1): the box's largest side / 400; the cubic saddle over [-1, 1]^2
# is 2 wide.
tol=${SURFACE_TOL:-0.005}
stl="$tmp/saddle.stl"
"$meshbench" --until triangulate --triangulate-tol "$tol" --save-stl "$stl" "$vda" >"$tmp/mesh_out"
awk '$1 == "count" && $2 == "surface_triangles" {print "stl triangles " $3}' "$tmp/mesh_out"

own_xvfb "$width" "$height"

run_surface() {
  timed "$tmp/surface" "$tmp/surface_out" "$orbitbench" --size "$size" --frames "$frames" "$vda"
  awk '$1 == "stage" {print "surface_" $2, $3}' "$tmp/surface_out" >>"$tmp/stages"
}
run_mesh() {
  timed "$tmp/mesh" "$tmp/mesh_run_out" "$orbitbench" --size "$size" --frames "$frames" "$stl"
  awk '$1 == "stage" {print "mesh_" $2, $3}' "$tmp/mesh_run_out" >>"$tmp/stages"
}

echo "pairs: $pairs after one warm-up pair; $frames frames at $size; ratios surface / mesh, medians of the pairs"
rm -f "$tmp/surface" "$tmp/mesh" "$tmp/stages"
alternate run_surface run_mesh
echo "model $vda"
pair_medians "$tmp/surface" "$tmp/mesh"
print_pair_medians surface mesh
print_stage_medians "$tmp/stages" 20
