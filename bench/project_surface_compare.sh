#!/usr/bin/env bash
# project_surface_compare.sh [--pairs N] [--wave W] SOURCE_PATCHES
#
# `vdabench --command project:2,z` on a flat SOURCE_PATCHES x SOURCE_PATCHES
# patch surface above a W x W patch wave (default 16; the file made by
# bench/make_project_vda.sh) against OCCT's GeomAPI_IntCS of a z line per
# control point on the same wave (bench/peers/occt_project_peer.cpp), whole
# processes in pairs that alternate which goes first (one warm-up pair, then
# N pairs, default 5): the medians of wall time and peak memory and of the
# pair-by-pair ratios (ours / OCCT), each side's projection stage, and the
# largest distance of our projected points from the wave. Environment:
# VDABENCH (default build/bench/vdabench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
wave=16
option() { case $1 in --wave) wave=$2 ;; *) return 1 ;; esac; }
pairs_args_one "[--pairs N] [--wave W] SOURCE_PATCHES" "$@"
src=$model
need_peers
vdabench=${VDABENCH:-$root/build/bench/vdabench}
release_build "$vdabench" vdabench
peer=$(occt_peer "$root/build/bench" occt_project_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)
"$root/bench/make_project_vda.sh" "$src" "$wave" "$tmp/in.vda"

ours() { timed "$tmp/A" "$tmp/a_out" "$vdabench" --command project:2,z "$tmp/in.vda"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$src" "$wave"; }
alternate ours theirs
echo "project $src x $src patches onto $wave x $wave (vdabench / OCCT GeomAPI_IntCS):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians vdabench occt
echo "  project s  vdabench $(sed -n 's/^stage command //p' "$tmp/a_out")   occt $(sed -n 's/^stage project //p' "$tmp/b_out")"
echo "  points     occt $(sed -n 's/^count points //p' "$tmp/b_out") (hits $(sed -n 's/^count hits //p' "$tmp/b_out"))"
echo "  off wave   vdabench $(sed -n 's/^value off_target_max //p' "$tmp/a_out")"
echo "  z sum      vdabench $(sed -n 's/^value z_sum //p' "$tmp/a_out")   occt $(sed -n 's/^value z_sum //p' "$tmp/b_out")"
