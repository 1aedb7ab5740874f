#!/usr/bin/env bash
# cebench_compare.sh [--pairs N] [--curves N] [--points N] STL
#
# `cebench --until sample` against scipy's BSpline (bench/peers/
# scipy_bspline_peer.py, Debian python3-scipy) on curves taken from a binary
# STL: its facet corners in file order, each kept point at least 0.0011 from
# the two kept before it, --curves curves (default 50) of --points points
# (default 10,000). The usual model is the 1M sphere of
# ../shared/data/make-big.sh. Whole processes in pairs that alternate which
# goes first (one warm-up pair, then N pairs, default 5): the medians of wall
# time and peak memory and of the pair-by-pair ratios (ours / scipy); the
# sample sums of both (relative difference); then one full `cebench` run
# (500 edits) for undo_bytes and the undo and redo checks.
# Environment: CEBENCH (default build/bench/cebench, built in Release when
# missing), PYTHON (default /usr/bin/python3).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
ncurves=50
npoints=10000
option() { case $1 in --curves) ncurves=$2 ;; --points) npoints=$2 ;; *) return 1 ;; esac; }
pairs_args_one "[--pairs N] [--curves N] [--points N] STL" "$@"
stl=$model
python_peer scipy python3-scipy

cebench=${CEBENCH:-$root/build/bench/cebench}
release_build "$cebench" cebench
peer=$root/bench/peers/scipy_bspline_peer.py

curves=$tmp/curves.txt
"$python" "$root/bench/stl_curves.py" "$stl" "$ncurves" "$npoints" >"$curves"

ours() { timed "$tmp/A" "$tmp/a_out" "$cebench" --until sample "$curves"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$python" "$peer" "$curves"; }
alternate ours theirs
echo "sample $ncurves curves of $npoints points (cebench / scipy):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians cebench scipy
a=$(sed -n 's/^value sample_sum //p' "$tmp/a_out")
b=$(sed -n 's/^value sample_sum //p' "$tmp/b_out")
echo "  spans      cebench $(sed -n 's/^count spans //p' "$tmp/a_out")   scipy $(sed -n 's/^count spans //p' "$tmp/b_out")"
awk -v a="$a" -v b="$b" 'BEGIN { d = (a - b) / b; if (d < 0) d = -d; printf "  sample_sum cebench %.17g   scipy %.17g   relative %.3g\n", a, b, d }'
"$cebench" "$curves" >"$tmp/full"
for k in undo_bytes undo_restored redo_restored; do
  echo "  $k $(sed -n "s/^count $k //p" "$tmp/full")"
done
echo "  full run peak MB $(sed -n 's/^peak_mb //p' "$tmp/full")"
