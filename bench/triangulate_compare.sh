#!/usr/bin/env bash
# triangulate_compare.sh [--pairs N] [--chord C] [--patches N]
#
# `meshbench --until triangulate --triangulate-tol C --save-stl` (File > Open
# of the VDA-FS file and Triangulate's core with the first settings set) on
# the cubic saddle of N x N patches (bench/saddle_vda.py, default 30) against
# `occt_mesh_peer FILE C OUT.stl` (one OCCT face a patch, meshed with
# BRepMesh_IncrementalMesh at the linear deflection C, default 0.001, written
# as STL). Whole processes in pairs that alternate which goes first (one
# warm-up pair, then N pairs, default 5): the medians of wall time and peak
# memory and of the pair-by-pair ratios (meshbench / OCCT), both triangle
# counts, and each STL checked against the saddle (vertices on it, area
# within 0.5 %).
# Needs the OCCT headers (libocct-modeling-algorithms-dev,
# libocct-data-exchange-dev for the STL writer).
# Environment: MESHBENCH (default build/bench/meshbench, built in Release when
# missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
chord=0.001
patches=30
option() {
  case $1 in
    --chord) chord=$2 ;; --patches) patches=$2 ;;
    *) return 1 ;;
  esac
}
# The saddle is the only model: it stands in for the model argument.
pairs_args "[--pairs N] [--chord C] [--patches N]" "$@" saddle
need_peers g++:g++ python3:python3
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_mesh_peer TKSTL TKMesh TKTopAlgo TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

python3 "$root/bench/saddle_vda.py" write "$patches" "$tmp/saddle.vda"
ours() {
  timed "$tmp/A" "$tmp/a_out" "$meshbench" --until triangulate --triangulate-tol "$chord" --save-stl "$tmp/a.stl" \
    "$tmp/saddle.vda"
}
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/saddle.vda" "$chord" "$tmp/b.stl"; }
alternate ours theirs
echo "saddle of $patches x $patches patches at chord $chord (meshbench triangulate / OCCT BRepMesh):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians meshbench occt
echo "  meshbench  triangles $(sed -n 's/^count surface_triangles //p' "$tmp/a_out")" \
     "  errors $(sed -n 's/^count triangulate_errors //p' "$tmp/a_out")"
echo "  occt       triangles $(sed -n 's/^count triangles //p' "$tmp/b_out")"
status=0
for side in a b; do
  out=$(python3 "$root/bench/saddle_vda.py" check "$tmp/$side.stl" 1e-4) || status=1
  echo "  $side: $(echo "$out" | tr '\n' ' ')"
done
exit $status
