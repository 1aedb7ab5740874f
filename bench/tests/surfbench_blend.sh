#!/bin/sh
# surfbench --blend: the blend of radius 1 between floor:4 and xwall:0:4
# touches the floor at x = 1 and the wall at z = 1 within 1e-4 from y = 0 to
# y = 4; its net's samples lie 1 +- 3e-4 from the axis (1, y, 1). Through
# a fold of an offset surface the bridged blend still touches the wall. A bad
# side or radius is refused.
# Usage: surfbench_blend.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$1" --blend floor:4 xwall:0:4 1 --samples 5 >"$d/out"
for s in read intersect blend bump_check total; do grep -q "^stage $s " "$d/out"; done
grep -qx 'count result 0' "$d/out"
awk '
  function abs(x) { return x < 0 ? -x : x }
  /^count patches / { patches = $3 }
  /^count contact_points / { n = $3 }
  /^contact_a / { ++k; if (abs($2 - 1) > 1e-4 || abs($4) > 1e-4) { print "contact_a off: " $0; bad = 1 }
                  y = $3; if (y < lo || k == 1) lo = y; if (y > hi || k == 1) hi = y }
  /^contact_b / { if (abs($2) > 1e-4 || abs($3 - y) > 1e-4 || abs($4 - 1) > 1e-4) { print "contact_b off: " $0; bad = 1 } }
  /^sample / { ++m; r = sqrt(($2 - 1) ^ 2 + ($4 - 1) ^ 2); if (abs(r - 1) > 3e-4) { print "sample off: " $0; bad = 1 } }
  END {
    if (k != n || k < 3) { print k " contacts of " n; bad = 1 }
    if (abs(lo) > 1e-4 || abs(hi - 4) > 1e-4) { print "from " lo " to " hi; bad = 1 }
    if (patches < 1 || m != 25 * patches) { print m " samples of " patches " patches"; bad = 1 }
    exit bad }' "$d/out"
# A ball of radius 2 on smooth:20:3 runs through a fold of its offset
# surface: the bump is bridged and the blend still touches the wall.
"$1" --blend smooth:20:3 xwall:10.5:20 2 --samples 3 >"$d/fold"
grep -qx 'count result 0' "$d/fold"
awk 'function abs(x) { return x < 0 ? -x : x }
  /^contact_b / { ++k; if (abs($2 - 10.5) > 1e-4) { print "contact_b off: " $0; bad = 1 } }
  /^count patches / { p = $3 }
  /^sample / { ++m }
  END { if (k < 3 || p < 1 || m != 9 * p) { print k " contacts, " m " samples of " p " patches"; bad = 1 } exit bad }' "$d/fold"
if "$1" --blend floor:4 xwall:0:4 1 --sides 1,2 2>/dev/null; then exit 1; fi
if "$1" --blend floor:4 xwall:0:4 -1 2>/dev/null; then exit 1; fi
echo ok
