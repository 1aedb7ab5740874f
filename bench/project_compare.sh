#!/usr/bin/env bash
# project_compare.sh [--pairs N] POINTS
#
# `curvebench project cylinder POINTS` against OCCT's GeomProjLib::Curve2d on
# the same surface and curve (bench/peers/occt_projection_peer.cpp), whole
# processes in pairs that alternate which goes first (one warm-up pair, then
# N pairs, default 5): the medians of wall time and peak memory and of the
# pair-by-pair ratios (ours / OCCT), and each side's project stage and
# largest distance. Environment: CURVEBENCH (default build/bench/curvebench,
# built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args_one "[--pairs N] POINTS" "$@"
points=$model
need_peers
curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer=$(occt_peer "$root/build/bench" occt_projection_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" project cylinder "$points"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" cylinder "$points"; }
alternate ours theirs
echo "project cylinder $points points (curvebench / OCCT GeomProjLib::Curve2d):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench occt
echo "  project s  curvebench $(sed -n 's/^stage project //p' "$tmp/a_out")   occt $(sed -n 's/^stage project //p' "$tmp/b_out")"
echo "  max um     curvebench $(sed -n 's/^count max_distance_um //p' "$tmp/a_out")   occt $(sed -n 's/^value max_distance_um //p' "$tmp/b_out")"
