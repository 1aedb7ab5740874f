#!/usr/bin/env bash
# listfit_compare.sh [--pairs N] [--lines N] [--points N] [--tol TOL] [FILE]
#
# `curvebench listfit FILE TOL 1 --align` (x mode, joints aligned) against
# `occt_listfit_peer FILE TOL` (OCCT's GeomAPI_PointsToBSpline per polyline,
# degree 3 to 8, C2), whole processes in pairs that alternate which goes
# first (one warm-up pair, then N pairs, default 5): the medians of wall time
# and peak memory and of the pair-by-pair ratios (ours / OCCT), and the
# segment and pole counts.
# Without FILE: --lines (default 20) wavy polylines of --points (default
# 1,000) points over x 0..100, each y = a sin(k x) + b cos(m x) with its own
# a, b, k, m, at z = its index, at --tol (default 0.01).
# Needs the OCCT headers (libocct-modeling-data-dev, libocct-foundation-dev).
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
lines=20 points=1000 tol=0.01
option() { case $1 in --lines) lines=$2 ;; --points) points=$2 ;; --tol) tol=$2 ;; *) return 1 ;; esac; }
args=("$@")
(($# % 2)) || args+=(waves)
pairs_args "[--pairs N] [--lines N] [--points N] [--tol TOL] [FILE]" "${args[@]}"
[[ ${#models[@]} -eq 1 ]] || { echo "usage: bench/$script [--pairs N] [--lines N] [--points N] [--tol TOL] [FILE]" >&2; exit 2; }
need_peers g++:g++

file=${models[0]}
if [[ $file == waves ]]; then
  file=$tmp/waves.txt
  awk -v l="$lines" -v n="$points" 'BEGIN { pi = atan2(0, -1)
    for (j = 0; j < l; ++j) {
      a = 2 + j % 5; b = 1 + j % 3; k = 1 + j % 4; m = 2 + j % 3
      if (j) print ""
      for (i = 0; i < n; ++i) { x = 100 * i / (n - 1)
        printf "%.6f %.6f %.6f\n", x, a * sin(k * 2 * pi * x / 100) + b * cos(m * 2 * pi * x / 100), j } } }' >"$file"
fi

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_listfit_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" listfit "$file" "$tol" 1 --align; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$file" "$tol"; }
alternate ours theirs
echo "listfit $(sed -n 's/^count curves //p' "$tmp/a_out") polylines at $tol (curvebench / OCCT):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench occt
printf '  %-10s wall %.3g   peak MB %.3g\n' "ratios" "$rw" "$rm"
echo "  curves     curvebench $(grep -c '^joint ' "$tmp/a_out") segments   occt $(sed -n 's/^count poles //p' "$tmp/b_out") poles"
