#!/usr/bin/env bash
# cebench_drag_compare.sh [--pairs N] [--curves N] [--points N] [--moves N] STL
#
# `cebench --drag N` (default 500 moves) against shapely's STRtree
# nearest-curve queries (bench/peers/shapely_nearest_peer.py, Debian
# python3-shapely) for the same query points over the same sampled polylines
# (the curves after curve 0, which the drag may snap to), the curves taken from
# a binary STL as bench/cebench_compare.sh takes them (default 50 curves of
# 10,000 points; the usual model is the 1M sphere of
# ../shared/data/make-big.sh). The peer's input is written by one cebench run
# beforehand, outside the timing. Whole processes in pairs that alternate
# which goes first (one warm-up pair, then N pairs, default 5): the medians
# of wall time and peak memory and of the pair-by-pair ratios (ours /
# shapely), and the counts of both.
# Environment: CEBENCH (default build/bench/cebench, built in Release when
# missing), PYTHON (default /usr/bin/python3).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
ncurves=50
npoints=10000
moves=500
option() { case $1 in --curves) ncurves=$2 ;; --points) npoints=$2 ;; --moves) moves=$2 ;; *) return 1 ;; esac; }
pairs_args_one "[--pairs N] [--curves N] [--points N] [--moves N] STL" "$@"
stl=$model
python_peer shapely python3-shapely
"$python" -c "import numpy" 2>/dev/null || "$root/scripts/deps.sh" python3-numpy

cebench=${CEBENCH:-$root/build/bench/cebench}
release_build "$cebench" cebench
peer=$root/bench/peers/shapely_nearest_peer.py

curves=$tmp/curves.txt
"$python" "$root/bench/stl_curves.py" "$stl" "$ncurves" "$npoints" >"$curves"
"$cebench" --drag "$moves" --polylines "$tmp/polylines.bin" "$curves" >"$tmp/prepare"

ours() { timed "$tmp/A" "$tmp/a_out" "$cebench" --drag "$moves" "$curves"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$python" -W ignore "$peer" "$tmp/polylines.bin"; }
alternate ours theirs
echo "drag $ncurves curves of $npoints points, $moves moves (cebench / shapely STRtree):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians cebench shapely
for k in moves curve_snaps aligned drag_undone; do
  echo "  $k cebench $(sed -n "s/^count $k //p" "$tmp/a_out")"
done
echo "  curve_snaps shapely $(sed -n 's/^count curve_snaps //p' "$tmp/b_out") of $(sed -n 's/^count queries //p' "$tmp/b_out")"
echo "  stage drag s $(sed -n 's/^stage drag //p' "$tmp/a_out")"
