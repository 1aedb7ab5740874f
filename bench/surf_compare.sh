#!/usr/bin/env bash
# surf_compare.sh [--pairs N] [--patches K] EVALS
#
# First the oracle: INQ_SURF of order 3 (`surfbench --points`) against OCCT's
# Geom_BezierSurface::D3 at 200 points of random 1 x 1 and 3 x 2-patch
# surface files (random nodes and tangents), every value within 1e-12
# relative (of max(|peer|, 1)).
# Then # `surfbench --evals EVALS` on a K x K-patch kernel surface file (default 10,
# a wavy grid of (K + 1)^2 nodes) against `occt_surface_peer`, OCCT's
# Geom_BezierSurface::D2 on the same patches at the same points, whole
# processes in pairs that alternate which goes first (one warm-up pair, then N
# pairs, default 5): the medians of wall time and peak memory and of the
# pair-by-pair ratios (ours / OCCT), and both evaluation sums, which must
# agree within 1e-9 relative.
# Needs the OCCT headers (libocct-modeling-data-dev, libocct-foundation-dev).
# Environment: SURFBENCH (default build/bench/surfbench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
. "$(dirname "$0")/lib/surface_files.sh"
patches=10
option() { case $1 in --patches) patches=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--patches K] EVALS" "$@"
[[ ${#models[@]} -eq 1 ]] || { echo "usage: bench/$script [--pairs N] [--patches K] EVALS" >&2; exit 2; }
evals=${models[0]}
need_peers g++:g++

surfbench=${SURFBENCH:-$root/build/bench/surfbench}
release_build "$surfbench" surfbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_surface_peer TKG3d TKG2d TKMath TKernel)

# random_dtf NU NV SEED: a grid of random nodes, every other with tangents.
random_dtf() {
  awk -v nu="$1" -v nv="$2" -v seed="$3" 'BEGIN {
    srand(seed); printf "N %d;%d\n", nu, nv
    for (j = 0; j < nv; ++j) {
      if (j) print "%"
      for (i = 0; i < nu; ++i) {
        printf "P%.6f;%.6f;%.6f\n", 3 * i + rand(), 3 * j + rand(), 2 * rand() - 1
        if ((i + j) % 2) printf "TUN%.6f;%.6f;%.6f\nTVX%.6f;%.6f;%.6f\n", 3, rand(), rand(), rand(), 3, rand()
      }
    }
    print "$" }'
}
for grid in "2 2 1" "2 2 2" "4 3 3" "4 3 4"; do
  set -- $grid
  random_dtf "$1" "$2" "$3" >"$tmp/r.dtf"
  "$surfbench" --net --points 200 "$tmp/r.dtf" >"$tmp/r.out"
  sed -n '/^net /,$p' "$tmp/r.out" >"$tmp/r.net"
  grep '^eval' "$tmp/r.out" >"$tmp/ours"
  "$peer" "$tmp/r.net" 0 "$tmp/ours" | grep '^eval' >"$tmp/peer"
  paste -d' ' "$tmp/ours" "$tmp/peer" | awk -v g="$1x$2 seed $3" '
    function abs(x) { return x < 0 ? -x : x }
    { for (c = 5; c <= 34; ++c) {
        a = $c; b = $(c + 34); s = abs(b) > 1 ? abs(b) : 1; e = abs(a - b) / s
        if (e > worst) worst = e
        if (e > 1e-12) { bad++; if (bad <= 5) print "  off: point " $2 " column " c - 4 ": " a " / " b } } }
    END { printf "oracle %s: %d values, worst relative difference %.2e, %d beyond 1e-12\n", g, NR * 30, worst, bad
          exit bad > 0 || NR != 200 }'
done

dtf=$tmp/wavy.dtf
wavy_dtf "$patches" >"$dtf"
"$surfbench" --net "$dtf" | sed -n '/^net /,$p' >"$tmp/net"

ours() { timed "$tmp/A" "$tmp/a_out" "$surfbench" --evals "$evals" "$dtf"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/net" "$evals"; }
alternate ours theirs
echo "$evals order-2 evaluations on $patches x $patches patches (surfbench / OCCT D2):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians surfbench occt
a=$(sed -n 's/^value inq_surf_sum //p' "$tmp/a_out")
b=$(sed -n 's/^value d2_sum //p' "$tmp/b_out")
echo "  sums       surfbench $a   occt $b"
awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1
  exit !(d / s <= 1e-9) }' || { echo "$script: the sums differ" >&2; exit 1; }
