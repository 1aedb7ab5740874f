#!/usr/bin/env bash
# cutset_compare.sh [--pairs N] [--segments N] [--seed S]
#
# `curvebench cutset` against shapely's unary_union (bench/shapely_cut_peer.py,
# Debian python3-shapely) on --segments random segments (default 2,000, 2 to
# 12 long, in a 100 x 100 square), whole processes in pairs that alternate
# which goes first (one warm-up pair, then N pairs, default 5): the medians of
# wall time and peak memory and of the pair-by-pair ratios (ours / shapely),
# and the piece counts. Pieces shorter than the model's point tolerance
# (0.001) are merged into their neighbours by ours, not by shapely.
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PYTHON (default /usr/bin/python3).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
segments=2000
seed=2
pairs=5
while [[ $# -gt 0 ]]; do
  case $1 in
    --pairs) pairs=$2 ;;
    --segments) segments=$2 ;;
    --seed) seed=$2 ;;
    *) echo "usage: bench/$script [--pairs N] [--segments N] [--seed S]" >&2; exit 2 ;;
  esac
  shift 2
done
python_peer shapely python3-shapely

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer=$root/bench/shapely_cut_peer.py

lines=$tmp/segments.txt
"$python" - "$segments" "$seed" >"$lines" <<'PY'
import math, random, sys
n = int(sys.argv[1])
random.seed(int(sys.argv[2]))
out = []
for i in range(n):
    x, y = random.uniform(0, 100), random.uniform(0, 100)
    a, l = random.uniform(0, 2 * math.pi), random.uniform(2, 12)
    out.append("%.4f %.4f\n%.4f %.4f\n" % (x, y, x + l * math.cos(a), y + l * math.sin(a)))
sys.stdout.write("\n".join(out))
PY

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" cutset "$lines"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$python" "$peer" "$lines"; }
alternate ours theirs
echo "cutset $segments segments (curvebench / shapely):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench shapely
echo "  pieces     curvebench $(sed -n 's/^count pieces //p' "$tmp/a_out")   shapely $(sed -n 's/^count pieces //p' "$tmp/b_out")"
