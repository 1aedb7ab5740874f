#!/usr/bin/env bash
# curve_compare.sh [--pairs N] [--eval SEGMENTS] SEGMENTS STEPS
#
# First the oracle: `curvebench eval` against OCCT's Geom_BezierCurve D1/D2
# and GeomLProp_CLProps curvature on the same random nets (--eval SEGMENTS
# segments, default 200), every value within 1e-5 relative (of max(|peer|, 1)).
# Then `curvebench sample SEGMENTS STEPS` against `occt_curve_peer sample` on
# the same points, whole processes in pairs that alternate which goes first
# (one warm-up pair, then N pairs, default 5): the medians of wall time and
# peak memory and of the pair-by-pair ratios (ours / OCCT), and the sample
# counts of both.
# Needs the OCCT headers (libocct-modeling-data-dev, libocct-foundation-dev).
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
eval_segments=200
option() { case $1 in --eval) eval_segments=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--eval SEGMENTS] SEGMENTS STEPS" "$@"
[[ ${#models[@]} -eq 2 ]] || { echo "usage: bench/$script [--pairs N] [--eval SEGMENTS] SEGMENTS STEPS" >&2; exit 2; }
segments=${models[0]} steps=${models[1]}
need_peers g++:g++

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_curve_peer TKG3d TKG2d TKMath TKernel)

"$curvebench" eval "$eval_segments" | grep '^eval' >"$tmp/ours"
"$peer" eval "$eval_segments" | grep '^eval' >"$tmp/peer"
paste -d' ' "$tmp/ours" "$tmp/peer" | awk '
  function abs(x) { return x < 0 ? -x : x }
  { for (c = 4; c <= 10; ++c) {
      a = $c; b = $(c + 10); s = abs(b) > 1 ? abs(b) : 1; e = abs(a - b) / s
      if (e > worst) worst = e
      if (e > 1e-5) { bad++; if (bad <= 5) print "  off: segment " $2 " step " $3 " column " c - 3 ": " a " / " b } } }
  END { printf "oracle: %d values, worst relative difference %.2e, %d beyond 1e-5\n", NR * 7, worst, bad
        exit bad > 0 }'

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" sample "$segments" "$steps"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" sample "$segments" "$steps"; }
alternate ours theirs
echo "sample $segments segments at $steps steps (curvebench / OCCT):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench occt
echo "  points     curvebench $(sed -n 's/^count sampled_points //p' "$tmp/a_out")   occt $(sed -n 's/^count sampled_points //p' "$tmp/b_out")"
