#!/usr/bin/env bash
# fit_compare.sh [--pairs N] [--points N] [--tol TOL] [CHAIN]
#
# `curvebench fit CHAIN TOL` against `occt_fit_peer CHAIN TOL` (OCCT's
# GeomAPI_PointsToBSpline, degree 3 to 8, C2, as FreeCAD approximates points),
# whole processes in pairs that alternate which goes first (one warm-up pair,
# then N pairs, default 5): the medians of wall time and peak memory and of
# the pair-by-pair ratios (ours / OCCT), the segment and pole counts, and the
# largest deviation of the chain points from each curve (both measured with
# OCCT's GeomAPI_ProjectPointOnCurve, outside the timed runs).
# Without CHAIN: one turn of a helix of radius 20 and pitch 31 in --points
# points (default 10,000) whose radius wobbles by 0.2 (20 + 0.2 sin 25t), at
# --tol (default 0.01).
# Needs the OCCT headers (libocct-modeling-data-dev, libocct-foundation-dev).
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
points=10000 tol=0.01
option() { case $1 in --points) points=$2 ;; --tol) tol=$2 ;; *) return 1 ;; esac; }
# Every option takes a value: an even count of arguments names no chain.
args=("$@")
(($# % 2)) || args+=(helix)
pairs_args "[--pairs N] [--points N] [--tol TOL] [CHAIN]" "${args[@]}"
[[ ${#models[@]} -eq 1 ]] || { echo "usage: bench/$script [--pairs N] [--points N] [--tol TOL] [CHAIN]" >&2; exit 2; }
need_peers g++:g++

chain=${models[0]}
if [[ $chain == helix ]]; then
  chain=$tmp/helix.txt
  awk -v n="$points" 'BEGIN { pi = atan2(0, -1)
    for (i = 0; i < n; ++i) { t = 2 * pi * i / (n - 1); r = 20 + 0.2 * sin(25 * t)
      printf "%.6f %.6f %.6f\n", r * cos(t), r * sin(t), 31 * t / (2 * pi) } }' >"$chain"
fi

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_fit_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" fit "$chain" "$tol"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$chain" "$tol"; }
alternate ours theirs
echo "fit $(wc -l <"$chain") points at $tol (curvebench / OCCT):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench occt
printf '  %-10s wall %.3g   peak MB %.3g\n' "ratios" "$rw" "$rm"
echo "  curve      curvebench $(sed -n 's/^count segments //p' "$tmp/a_out") cubic segments   occt $(sed -n 's/^count poles //p' "$tmp/b_out") poles of degree $(sed -n 's/^count degree //p' "$tmp/b_out")"

"$curvebench" fit "$chain" "$tol" --points >"$tmp/ctrl"
ours_dev=$("$peer" --ours "$chain" "$tmp/ctrl" | sed -n 's/^deviation //p')
occt_dev=$("$peer" --deviation "$chain" "$tol" | sed -n 's/^deviation //p')
echo "  deviation  curvebench $ours_dev   occt $occt_dev   (tolerance $tol)"
