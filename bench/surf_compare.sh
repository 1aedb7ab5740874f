#!/usr/bin/env bash
# surf_compare.sh [--pairs N] [--patches K] EVALS
#
# `surfbench --evals EVALS` on a K x K-patch kernel surface file (default 10,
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

dtf=$tmp/wavy.dtf
awk -v k="$patches" 'BEGIN {
  printf "N %d;%d\n", k + 1, k + 1
  for (j = 0; j <= k; ++j) {
    if (j) print "%"
    for (i = 0; i <= k; ++i) printf "P%d;%d;%.6f\n", i, j, 0.5 * sin(0.7 * i) * cos(0.5 * j)
  }
  print "$" }' >"$dtf"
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
