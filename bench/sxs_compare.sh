#!/usr/bin/env bash
# sxs_compare.sh [--pairs N] PATCHES
#
# `surfbench --sxs --fit` (trace, then the fit into a general curve) on two
# crossing K x K-patch kernel surface files (K = PATCHES, 10 for instance: a
# wavy grid and a wavy wall across it, (K + 1)^2 nodes each) against
# `occt_sxs_peer`, OCCT's GeomAPI_IntSS on the same patches, which traces and
# approximates its curves by B-splines. The march starts at the middle of
# OCCT's curve; every marched point must lie within 1e-4 of OCCT's curve (its
# polyline of 4000 samples), and the fitted curve within the fit tolerance
# (0.01, the march's m_eps) of the traced points. Then both as whole processes
# in pairs that alternate which goes first (one warm-up pair, then N pairs,
# default 5): the medians of wall time and peak memory and of the pair-by-pair
# ratios (ours / OCCT), the marched positions per second, the medians of the
# march, fit and intersection stages, and the fitted segments against OCCT's
# poles.
# Needs the OCCT headers (libocct-modeling-algorithms-dev).
# Environment: SURFBENCH (default build/bench/surfbench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
. "$(dirname "$0")/lib/surface_files.sh"
pairs_args_one "[--pairs N] PATCHES" "$@"
patches=$model
need_peers g++:g++

surfbench=${SURFBENCH:-$root/build/bench/surfbench}
release_build "$surfbench" surfbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_sxs_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

wavy_dtf "$patches" >"$tmp/a.dtf"
grid_dtf "$patches" "0.53 * k - 0.3 * i * 10 / k + 0.2 * sin(0.9 * j)" "i" "0.25 * (j - k / 2)" >"$tmp/b.dtf"
"$surfbench" --net "$tmp/a.dtf" | sed -n '/^net /,$p' >"$tmp/a.net"
"$surfbench" --net "$tmp/b.dtf" | sed -n '/^net /,$p' >"$tmp/b.net"

"$peer" "$tmp/a.net" "$tmp/b.net" 4000 >"$tmp/occt"
start=$(awk '/^start / { print $2 "," $3 "," $4 "," $5; exit }' "$tmp/occt")
[[ -n $start ]] || { echo "$script: OCCT found no curve" >&2; exit 1; }
"$surfbench" --sxs "$tmp/a.dtf" "$tmp/b.dtf" "$start" --fit >"$tmp/ours"
# Distance of every marched point from OCCT's sampled polyline.
awk '
  function seg(px, py, pz, i,   dx, dy, dz, l, t, ex, ey, ez) {
    dx = X[i + 1] - X[i]; dy = Y[i + 1] - Y[i]; dz = Z[i + 1] - Z[i]
    l = dx * dx + dy * dy + dz * dz; t = l > 0 ? ((px - X[i]) * dx + (py - Y[i]) * dy + (pz - Z[i]) * dz) / l : 0
    if (t < 0) t = 0; if (t > 1) t = 1
    ex = X[i] + t * dx - px; ey = Y[i] + t * dy - py; ez = Z[i] + t * dz - pz
    return sqrt(ex * ex + ey * ey + ez * ez) }
  FNR == NR { if ($1 == "sample") { ++s; X[s] = $2; Y[s] = $3; Z[s] = $4 } next }
  $1 == "point" { ++n; best = 1e30
    for (i = 1; i < s; ++i) { d = seg($2, $3, $4, i); if (d < best) best = d }
    if (best > worst) worst = best }
  END { printf "oracle: %d marched points, farthest %.2e from OCCT'"'"'s curve\n", n, worst
        exit n < 2 || worst > 1e-4 }' "$tmp/occt" "$tmp/ours"
awk '$1 == "count" && $2 == "fit_segments" { s = $3 } $1 == "value" && $2 == "fit_max_error" { e = $3 }
  END { printf "fit: %d segments, farthest %.2e from the traced points\n", s, e
        exit s < 1 || e == "" || e > 0.01 }' "$tmp/ours"

ours() { timed "$tmp/A" "$tmp/a_out" "$surfbench" --sxs "$tmp/a.dtf" "$tmp/b.dtf" "$start" --fit; \
         sed -n 's/^stage march //p' "$tmp/a_out" >>"$tmp/march"; \
         sed -n 's/^stage fit //p' "$tmp/a_out" >>"$tmp/fit"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/a.net" "$tmp/b.net"; \
           sed -n 's/^stage intss //p' "$tmp/b_out" >>"$tmp/intss"; }
alternate ours theirs
positions=$(sed -n 's/^count positions //p' "$tmp/a_out")
echo "one intersection curve of two $patches x $patches-patch surfaces, traced and fitted (surfbench --sxs --fit / OCCT GeomAPI_IntSS):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians surfbench occt
march=$(tail -n +2 "$tmp/march" | median)
intss=$(tail -n +2 "$tmp/intss" | median)
fit=$(tail -n +2 "$tmp/fit" | median)
segments=$(sed -n 's/^count fit_segments //p' "$tmp/a_out")
poles=$(sed -n 's/^count poles //p' "$tmp/occt")
awk -v p="$positions" -v t="$march" -v f="$fit" -v o="$intss" -v s="$segments" -v q="${poles:-0}" 'BEGIN {
  printf "  positions  %d, %.0f per second (march stage %.6f s, fit stage %.6f s; GeomAPI_IntSS stage %.6f s, ratio %.2f)\n",
    p, (t > 0 ? p / t : 0), t, f, o, (o > 0 ? (t + f) / o : 0)
  printf "  fitted     %d cubic segments; OCCT B-spline of %d poles\n", s, q }'
