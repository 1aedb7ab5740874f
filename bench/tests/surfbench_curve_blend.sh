#!/bin/sh
# surfbench --curve-blend on the lines x = 1 (floor) and z = 1 (wall): the
# centre curve is the axis (1, y, 1) and every sample of the blend lies
# 1 +- 3e-4 from it, from y = 0 to y = 4. With the floor's side reversed no
# centre curve exists: result 1, no patches, exit status 1.
# Usage: surfbench_curve_blend.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$1" --curve-blend floor:4 xwall:0:4 0.5,0,0.5,4 0,0.6,4,0.6 --samples 5 >"$d/out"
for s in read curve_blend total; do grep -q "^stage $s " "$d/out"; done
grep -qx 'count result 0' "$d/out"
awk 'function abs(x) { return x < 0 ? -x : x }
  /^count patches / { p = $3 }
  /^sample / { ++m; r = sqrt(($2 - 1) ^ 2 + ($4 - 1) ^ 2); if (abs(r - 1) > 3e-4) { print "sample off: " $0; bad = 1 }
               if (m == 1 || $3 < lo) lo = $3; if (m == 1 || $3 > hi) hi = $3 }
  END { if (p < 1 || m != 25 * p) { print m " samples of " p " patches"; bad = 1 }
        if (abs(lo) > 1e-9 || abs(hi - 4) > 1e-9) { print "from " lo " to " hi; bad = 1 }
        exit bad }' "$d/out"
if "$1" --curve-blend floor:4 xwall:0:4 0.5,0,0.5,4 0,0.6,4,0.6 --sides -1,1 >"$d/none"; then exit 1; fi
grep -qx 'count result 1' "$d/none"
grep -qx 'count patches 0' "$d/none"
grep -q '^Initial point not found!' "$d/none"
echo ok
