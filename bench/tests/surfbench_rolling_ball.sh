#!/bin/sh
# surfbench --rolling-ball: a ball of radius 1 between floor:4 and xwall:0:4
# rolls from y = 0 to y = 4 with its centre at (1, y, 1) within 1e-4,
# touching (1, y, 0) and (0, y, 1); the strip's samples lie 1 +- 3e-4 from
# that axis. A bad side or radius is refused.
# Usage: surfbench_rolling_ball.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$1" --rolling-ball floor:4 xwall:0:4 1 --samples 5 >"$d/out"
for s in read intersect march fit total; do grep -q "^stage $s " "$d/out"; done
grep -qx 'count result 0' "$d/out"
awk '
  function abs(x) { return x < 0 ? -x : x }
  /^count positions / { n = $3 }
  /^count cells / { cells = $3 }
  /^centre / { ++k; if (abs($2 - 1) > 1e-4 || abs($4 - 1) > 1e-4) { print "centre off: " $0; bad = 1 }
               y = $3; if (y < lo || k == 1) lo = y; if (y > hi || k == 1) hi = y }
  /^contact_a / { if (abs($2 - 1) > 1e-4 || abs($3 - y) > 1e-4 || abs($4) > 1e-4) { print "contact_a off: " $0; bad = 1 } }
  /^contact_b / { if (abs($2) > 1e-4 || abs($3 - y) > 1e-4 || abs($4 - 1) > 1e-4) { print "contact_b off: " $0; bad = 1 } }
  /^sample / { ++m; r = sqrt(($2 - 1) ^ 2 + ($4 - 1) ^ 2); if (abs(r - 1) > 3e-4) { print "sample off: " $0; bad = 1 } }
  END {
    if (k != n || k < 3) { print k " centres of " n; bad = 1 }
    if (abs(lo) > 1e-4 || abs(hi - 4) > 1e-4) { print "from " lo " to " hi; bad = 1 }
    if (cells < 1 || m != 25 * cells) { print m " samples of " cells " cells"; bad = 1 }
    exit bad }' "$d/out"
if "$1" --rolling-ball floor:4 xwall:0:4 1 --sides 1,2 2>/dev/null; then exit 1; fi
if "$1" --rolling-ball floor:4 xwall:0:4 -1 2>/dev/null; then exit 1; fi
if "$1" --rolling-ball floor:0 xwall:0:4 1 >/dev/null 2>&1; then exit 1; fi
echo ok
