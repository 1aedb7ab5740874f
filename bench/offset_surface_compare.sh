#!/usr/bin/env bash
# offset_surface_compare.sh [--pairs N] [--distance D] PATCHES
#
# `vdabench --command offset:D` (default 2) on PATCHES x PATCHES single-patch
# surfaces tiling a wave (bench/make_wave_patches_vda.sh) against OCCT's
# BRepOffsetAPI_MakeOffsetShape::PerformBySimple of the same faces in one
# compound (bench/peers/occt_offset_peer.cpp), whole processes in pairs that
# alternate which goes first (one warm-up pair, then N pairs, default 5): the
# medians of wall time and peak memory and of the pair-by-pair ratios (ours /
# OCCT) and each side's offset stage. Environment: VDABENCH (default
# build/bench/vdabench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
distance=2
option() { case $1 in --distance) distance=$2 ;; *) return 1 ;; esac; }
pairs_args_one "[--pairs N] [--distance D] PATCHES" "$@"
n=$model
need_peers
vdabench=${VDABENCH:-$root/build/bench/vdabench}
release_build "$vdabench" vdabench
peer=$(occt_peer "$root/build/bench" occt_offset_peer TKOffset TKTopAlgo TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d \
  TKMath TKernel)
"$root/bench/make_wave_patches_vda.sh" "$n" "$tmp/in.vda"

ours() { timed "$tmp/A" "$tmp/a_out" "$vdabench" --command "offset:$distance" "$tmp/in.vda"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$n" "$distance"; }
alternate ours theirs
echo "offset $n x $n single-patch surfaces by $distance (vdabench / OCCT PerformBySimple):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians vdabench occt
echo "  offset s   vdabench $(sed -n 's/^stage command //p' "$tmp/a_out")   occt $(sed -n 's/^stage offset //p' "$tmp/b_out")"
echo "  surfaces   vdabench $(sed -n 's/^count surfaces //p' "$tmp/a_out")   occt faces $(sed -n 's/^count faces //p' "$tmp/b_out")"
