#!/bin/sh
# surfbench --vrb floor:4 xwall:0:4 1,2: the ball centres lie on x = z, the
# radii rise from 1 to 2, and the floor contacts run on the line from x = 1
# to x = 2, all within 1e-3. surfbench --pab on the lines x = 1 (floor) and
# z = 1 (wall): every sample on sqrt(x) + sqrt(z) = 1 within 1e-3. Fewer
# than two radii are refused by the driver (result 17).
# Usage: surfbench_vrb.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$1" --vrb floor:4 xwall:0:4 1,2 --samples 3 >"$d/out"
for s in read intersect vrb total; do grep -q "^stage $s " "$d/out"; done
grep -qx 'count result 0' "$d/out"
awk '
  function abs(x) { return x < 0 ? -x : x }
  /^ball / { ++k; if (abs($2 - $4) > 1e-3 || abs($5 - (1 + $3 / 4)) > 1e-3) { print "ball off: " $0; bad = 1 }
             if (k == 1) first = $5; last = $5 }
  /^contact_a / { ++n; if (abs($2 - (1 + $3 / 4)) > 1e-3 || abs($4) > 1e-3) { print "contact off: " $0; bad = 1 } }
  /^count patches / { p = $3 }
  /^sample / { ++m }
  END {
    if (k < 10 || n < 10 || abs(first - 1) > 1e-3 || abs(last - 2) > 1e-3) { print k " balls, " n " contacts, radii " first " to " last; bad = 1 }
    if (p < 1 || m != 9 * p) { print m " samples of " p " patches"; bad = 1 }
    exit bad }' "$d/out"
"$1" --pab floor:4 xwall:0:4 0.5,0,0.5,4 0,0.6,4,0.6 --samples 5 >"$d/pab"
grep -qx 'count result 0' "$d/pab"
awk 'function abs(x) { return x < 0 ? -x : x }
  /^count patches / { p = $3 }
  /^sample / { ++m; x = $2 < 0 ? 0 : $2; z = $4 < 0 ? 0 : $4
               if (abs(sqrt(x) + sqrt(z) - 1) > 1e-3) { print "sample off: " $0; bad = 1 } }
  END { if (p < 1 || m != 25 * p) { print m " samples of " p " patches"; bad = 1 } exit bad }' "$d/pab"
if "$1" --vrb floor:4 xwall:0:4 1 >"$d/one"; then exit 1; fi
grep -qx 'count result 17' "$d/one"
echo ok
