#!/bin/sh
# surfbench --silhouette: the paraboloid z = x^2 + y^2 seen along (1, 0, 0),
# as one patch and as 3 x 3, has one silhouette curve with every point at
# |x| < 2e-3 and a residual below 1e-3; no sample file appears in the
# working folder. A bad direction is refused.
# Usage: surfbench_silhouette.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cd "$d"
for n in 1 3; do
  "$1" --silhouette "paraboloid:$n" 1,0,0 >"out$n"
  for s in read silhouette total; do grep -q "^stage $s " "out$n"; done
  grep -qx 'count result 0' "out$n"
  grep -qx 'count curves 1' "out$n"
  awk '
    function abs(x) { return x < 0 ? -x : x }
    /^point / { ++k; if (abs($2) >= 2e-3) { print "point off: " $0; bad = 1 } }
    /^value max_residual / { if ($3 > 1e-3) { print; bad = 1 } }
    END { if (k < 3) { print k " points"; bad = 1 } exit bad }' "out$n"
done
test ! -e ntrace.dat
if "$1" --silhouette paraboloid:1 1,0 2>/dev/null; then exit 1; fi
echo ok
