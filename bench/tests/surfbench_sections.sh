#!/bin/sh
# surfbench --sections on the slope z = x over [0, 2]^2 (2 x 2 patches) at
# 0.5 and 1.5: one open line a level, x = z = the level from y = 0 to y = 2;
# levels out of order are refused with exit status 1.
# Usage: surfbench_sections.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
printf 'N 3;3\nP0;0;0\nP1;0;1\nP2;0;2\n%%\nP0;1;0\nP1;1;1\nP2;1;2\n%%\nP0;2;0\nP1;2;1\nP2;2;2\n$\n' >"$d/a.dtf"
"$1" --sections "$d/a.dtf" 0.5,1.5 >"$d/out"
cat "$d/out"
grep -qx 'count result 0' "$d/out"
grep -qx 'count curves 2' "$d/out"
grep -qx 'count closed_curves 0' "$d/out"
grep -qx 'level 0.5 1' "$d/out"
grep -qx 'level 1.5 1' "$d/out"
awk '
  function abs(x) { return x < 0 ? -x : x }
  /^level / { z = $2 }
  /^curve / { if ($3 != "open") { print "closed: " $0; bad = 1 } n[$2] = $4 }
  /^point / {
    ++k; if ($2 == "") bad = 1
    if (abs($2 - z) >= 1e-6 || abs($4 - z) >= 1e-6) { print "off the line: " $0; bad = 1 }
    if ($3 < lo || k == 1) lo = $3; if ($3 > hi || k == 1) hi = $3 }
  END { if (k < 6 || abs(lo) > 1e-6 || abs(hi - 2) > 1e-6) { print k " points from " lo " to " hi; bad = 1 }
        exit bad }' "$d/out"
if "$1" --sections "$d/a.dtf" 1.5,0.5 >"$d/refused"; then exit 1; fi
grep -qx 'count result -1' "$d/refused"
