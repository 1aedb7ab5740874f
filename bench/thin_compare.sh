#!/usr/bin/env bash
# thin_compare.sh [--pairs N] [--points N] TOL
#
# `curvebench thin` against shapely's simplify (bench/peers/shapely_thin_peer.py,
# Debian python3-shapely) on one generated chain of --points points (default
# 1,000,000: a wandering 2D walk of steps about 0.005 long with small noise),
# whole processes in pairs that alternate which goes first (one warm-up pair,
# then N pairs, default 5): the medians of wall time and peak memory and of
# the pair-by-pair ratios (ours / shapely), and the point counts kept.
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PYTHON (default /usr/bin/python3, the one Debian's shapely
# is installed for).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
points=1000000
option() { case $1 in --points) points=$2 ;; *) return 1 ;; esac; }
pairs_args_one "[--pairs N] [--points N] TOL" "$@"
tol=$model
python_peer shapely python3-shapely

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer=$root/bench/peers/shapely_thin_peer.py

chain=$tmp/chain.txt
"$python" - "$points" >"$chain" <<'PY'
import math, random, sys
random.seed(38)
n = int(sys.argv[1])
x = y = 0.0
heading = 0.0
turn = 0.0
out = []
for i in range(n):
    turn = 0.98 * turn + random.gauss(0.0, 0.01)
    heading += turn
    x += 0.005 * math.cos(heading) + random.gauss(0.0, 0.0005)
    y += 0.005 * math.sin(heading) + random.gauss(0.0, 0.0005)
    out.append("%.6f %.6f\n" % (x, y))
sys.stdout.write("".join(out))
PY

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" thin "$chain" "$tol"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$python" "$peer" "$chain" "$tol"; }
alternate ours theirs
echo "thin $points points at $tol (curvebench / shapely):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench shapely
echo "  kept       curvebench $(sed -n 's/^count thinned_points //p' "$tmp/a_out")   shapely $(sed -n 's/^count thinned_points //p' "$tmp/b_out")"
