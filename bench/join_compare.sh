#!/usr/bin/env bash
# join_compare.sh [--pairs N] [--outlines N] PIECES
#
# `curvebench join` against shapely's linemerge (bench/peers/shapely_join_peer.py,
# Debian python3-shapely) on one generated file: --outlines closed outlines
# (default 200, wavy rings on a grid, 20 to 60 points each piece) cut into
# PIECES pieces in all, shuffled, every other piece reversed, the pieces
# meeting exactly. Whole processes in pairs that alternate which goes first
# (one warm-up pair, then N pairs, default 5): the medians of wall time and
# peak memory and of the pair-by-pair ratios (ours / shapely), and the curve
# counts of both.
# Environment: CURVEBENCH (default build/bench/curvebench, built in Release
# when missing), PYTHON (default /usr/bin/python3).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
outlines=200
option() { case $1 in --outlines) outlines=$2 ;; *) return 1 ;; esac; }
pairs_args_one "[--pairs N] [--outlines N] PIECES" "$@"
pieces=$model
python_peer shapely python3-shapely

curvebench=${CURVEBENCH:-$root/build/bench/curvebench}
release_build "$curvebench" curvebench
peer=$root/bench/peers/shapely_join_peer.py

file=$tmp/pieces.txt
"$python" - "$outlines" "$pieces" >"$file" <<'PY'
import math, random, sys
random.seed(39)
outlines, pieces = int(sys.argv[1]), int(sys.argv[2])
per = max(3, pieces // outlines)
side = math.ceil(math.sqrt(outlines))
out = []
for o in range(outlines):
    cx, cy = 10.0 * (o % side), 10.0 * (o // side)
    n = per * random.randint(20, 60)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 3.0 + 0.5 * math.sin(5 * a + o) + random.uniform(-0.05, 0.05)
        pts.append("%.6f %.6f" % (cx + r * math.cos(a), cy + r * math.sin(a)))
    cuts = sorted(random.sample(range(1, n), per - 1))
    bounds = [0] + cuts + [n]
    for k in range(per):
        piece = pts[bounds[k]:bounds[k + 1] + 1] if k + 1 < per else pts[bounds[k]:] + [pts[0]]
        if random.random() < 0.5:
            piece.reverse()
        out.append(piece)
random.shuffle(out)
sys.stdout.write("\n\n".join("\n".join(p) for p in out) + "\n")
PY

ours() { timed "$tmp/A" "$tmp/a_out" "$curvebench" join "$file"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$python" "$peer" "$file"; }
alternate ours theirs
echo "join $(sed -n 's/^count pieces //p' "$tmp/a_out") pieces of $outlines outlines (curvebench / shapely):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians curvebench shapely
for what in curves closed_curves; do
  echo "  $what   curvebench $(sed -n "s/^count $what //p" "$tmp/a_out")   shapely $(sed -n "s/^count $what //p" "$tmp/b_out")"
done
