#!/usr/bin/env bash
# sweep_compare.sh [--pairs N] TURNS
#
# A circle of radius 2 swept along a helix of TURNS turns (radius 20, pitch
# 10, 8 Bezier segments a turn; bench/sweep_helix.py writes both files):
# `curvebench sweep PATH SECTIONS` against `occt_sweep_peer PATH SECTIONS`
# (OCCT's GeomFill_Pipe, as FreeCAD's Part Sweep), whole processes in pairs
# that alternate which goes first (one warm-up pair, then N pairs, default
# 5): the medians of wall time and peak memory and of the pair-by-pair ratios
# (ours / OCCT). Both must report a surface (count result 1).
# Needs the OCCT headers (libocct-modeling-algorithms-dev) and python3.
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args_one "[--pairs N] TURNS" "$@"
turns=$model
[[ $turns =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/$script [--pairs N] TURNS" >&2; exit 2; }
need_peers g++:g++ python3:python3

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_sweep_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

python3 "$root/bench/sweep_helix.py" write "$turns" "$tmp/path.txt" "$tmp/sections.txt"

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" sweep "$tmp/path.txt" "$tmp/sections.txt"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/path.txt" "$tmp/sections.txt"; }
alternate ours theirs
for f in "$tmp/a_out" "$tmp/b_out"; do
  grep -qx 'count result 1' "$f" || { echo "$script: no surface in $f" >&2; cat "$f" >&2; exit 1; }
done
echo "sweep of a circle along $turns helix turns (curvebench / OCCT):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench occt
echo "  rows       curvebench $(sed -n 's/^count rows //p' "$tmp/a_out")   occt poles $(sed -n 's/^count poles_u //p' "$tmp/b_out") x $(sed -n 's/^count poles_v //p' "$tmp/b_out")"
