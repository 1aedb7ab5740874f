#!/usr/bin/env bash
# intersect_compare.sh [--pairs N] [A B]
#
# `surfbench --intersect A B` (every intersection curve by the intersection
# driver; default the built-in grids wave:20 and wave:20:1) against
# `occt_sxs_peer`, OCCT's GeomAPI_IntSS at 1e-7 on the same nets (written by
# `surfbench --write-net`) as cubic B-splines with triple inner knots. Both
# print `count curves`. The traced points that lie within 1e-4 of OCCT's
# curves (polylines of 2000 samples each) are counted (OCCT may miss pieces
# that we trace, or split curves differently). Then both as whole processes in
# pairs that alternate which goes first (one warm-up pair, then N pairs,
# default 5): the medians of wall time and peak memory and of the pair-by-pair
# ratios (ours / OCCT).
# Needs the OCCT headers (libocct-modeling-algorithms-dev).
# Environment: SURFBENCH (default build/bench/surfbench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs=5
if [[ ${1-} == --pairs ]]; then pairs=$2; shift 2; fi
a=${1:-wave:20}
b=${2:-wave:20:1}
need_peers g++:g++

surfbench=${SURFBENCH:-$root/build/bench/surfbench}
release_build "$surfbench" surfbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_sxs_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

"$surfbench" --write-net "$tmp/a.net" "$a"
"$surfbench" --write-net "$tmp/b.net" "$b"
"$peer" "$tmp/a.net" "$tmp/b.net" 2000 >"$tmp/occt"
"$surfbench" --intersect "$a" "$b" >"$tmp/ours"
ours_curves=$(sed -n 's/^count curves //p' "$tmp/ours")
occt_curves=$(sed -n 's/^count curves //p' "$tmp/occt")
# Traced points near OCCT's sampled curves (segments found through cells of
# 0.25).
awk -v S=2000 '
  function seg(px, py, pz, i,   dx, dy, dz, l, t, ex, ey, ez) {
    dx = X[i + 1] - X[i]; dy = Y[i + 1] - Y[i]; dz = Z[i + 1] - Z[i]
    l = dx * dx + dy * dy + dz * dz; t = l > 0 ? ((px - X[i]) * dx + (py - Y[i]) * dy + (pz - Z[i]) * dz) / l : 0
    if (t < 0) t = 0; if (t > 1) t = 1
    ex = X[i] + t * dx - px; ey = Y[i] + t * dy - py; ez = Z[i] + t * dz - pz
    return ex * ex + ey * ey + ez * ez }
  function cell(x) { return int(x * 4 + 100000) }
  FNR == NR { if ($1 == "sample") { ++s; X[s] = $2; Y[s] = $3; Z[s] = $4
                if ((s - 1) % S != 0) { k = cell((X[s] + X[s - 1]) / 2) SUBSEP cell((Y[s] + Y[s - 1]) / 2) SUBSEP cell((Z[s] + Z[s - 1]) / 2)
                                        G[k] = G[k] " " (s - 1) } }
              next }
  $1 == "point" { ++n; best = 1e30; cx = cell($2); cy = cell($3); cz = cell($4)
    for (a = -1; a <= 1; ++a) for (b = -1; b <= 1; ++b) for (c = -1; c <= 1; ++c) {
      k = (cx + a) SUBSEP (cy + b) SUBSEP (cz + c)
      if (k in G) { m = split(G[k], L, " "); for (j = 1; j <= m; ++j) { d = seg($2, $3, $4, L[j]); if (d < best) best = d } } }
    if (best < 1e-8) ++near }
  END { printf "oracle: %d traced points, %d of them within 1e-4 of OCCT'"'"'s curves\n", n, near }' "$tmp/occt" "$tmp/ours"

ours() { timed "$tmp/A" "$tmp/a_out" "$surfbench" --intersect "$a" "$b"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/a.net" "$tmp/b.net"; }
alternate ours theirs
echo "every intersection curve of $a and $b (surfbench --intersect / OCCT GeomAPI_IntSS): curves $ours_curves / $occt_curves"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians surfbench occt
