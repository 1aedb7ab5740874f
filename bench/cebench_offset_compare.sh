#!/usr/bin/env bash
# cebench_offset_compare.sh [--pairs N] [--curves N] [--points N] [--distance D]
#
# `cebench --op offset:D --type 0` against shapely's parallel_offset with
# mitred joins (bench/peers/shapely_offset_peer.py, Debian python3-shapely)
# on --curves sine waves (default 50) of --points points (default 10,000)
# made by bench/sine_curves.py, D default 2. Whole processes in pairs that
# alternate which goes first (one warm-up pair, then N pairs, default 5):
# the medians of wall time and peak memory and of the pair-by-pair ratios
# (ours / shapely); then every 100th offset point of both, away from the
# ends, checked to lie D +- 0.01 from its curve.
# Environment: CEBENCH (default build/bench/cebench, built in Release when
# missing), PYTHON (default /usr/bin/python3).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
ncurves=50
npoints=10000
distance=2
pairs=5
while [[ $# -gt 0 ]]; do
  case $1 in
    --pairs) pairs=$2 ;; --curves) ncurves=$2 ;; --points) npoints=$2 ;; --distance) distance=$2 ;;
    *) echo "usage: bench/$script [--pairs N] [--curves N] [--points N] [--distance D]" >&2; exit 2 ;;
  esac
  shift 2
done
python_peer shapely python3-shapely

cebench=${CEBENCH:-$root/build/bench/cebench}
release_build "$cebench" cebench
peer=$root/bench/peers/shapely_offset_peer.py

curves=$tmp/curves.txt
"$python" "$root/bench/sine_curves.py" "$ncurves" "$npoints" >"$curves"

ours() { timed "$tmp/A" "$tmp/a_out" "$cebench" --op "offset:$distance" --type 0 "$curves"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$python" "$peer" "$curves" "$distance"; }
alternate ours theirs
echo "offset by $distance of $ncurves sine waves of $npoints points (cebench / shapely):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians cebench shapely
sed -n 's/^stage op /  stage op (cebench) /p' "$tmp/a_out"
"$cebench" --op "offset:$distance" --type 0 --points "$tmp/ours.txt" "$curves" >/dev/null
"$python" "$peer" "$curves" "$distance" "$tmp/theirs.txt" >/dev/null
status=0
for who in ours theirs; do
  verdict=$("$python" "$root/bench/offset_distance_check.py" "$curves" "$tmp/$who.txt" "$distance") || status=1
  echo "  distance $([[ $who == ours ]] && echo cebench || echo shapely) $verdict"
done
exit $status
