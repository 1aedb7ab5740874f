#!/bin/sh
# surfbench --intersect on the built-in paraboloid (2 x 2 and 1 x 1 patches)
# and the plane z = 0.25: result 0 and one closed curve of points at radius
# 0.5 and height 0.25 within 1e-4; the plane z = 5 misses: no curves. Then
# --write-net writes the net of paraboloid:2, and a bad grid is refused.
# Usage: surfbench_intersect.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
for n in 2 1; do
  "$1" --intersect paraboloid:$n zplane:0.25 >"$d/out"
  grep -qx 'count result 0' "$d/out"
  grep -qx 'count curves 1' "$d/out"
  grep -qx 'count closed_curves 1' "$d/out"
  grep -q '^curve 0 closed [0-9]*$' "$d/out"
  grep -q '^stage intersect ' "$d/out"
  awk '
    function abs(x) { return x < 0 ? -x : x }
    /^point / { ++k
      if (abs(sqrt($2 * $2 + $3 * $3) - 0.5) > 1e-4 || abs($4 - 0.25) > 1e-4) { print "off the circle: " $0; bad = 1 } }
    END { if (k < 8) { print k " points"; bad = 1 } exit bad }' "$d/out"
done
"$1" --intersect paraboloid:2 zplane:5 --step 0.01 --accuracy 1e-5 >"$d/out"
grep -qx 'count result 0' "$d/out"
grep -qx 'count curves 0' "$d/out"
"$1" --write-net "$d/p.net" paraboloid:2
head -1 "$d/p.net" | grep -qx 'net 2 2'
test "$(wc -l <"$d/p.net")" -eq 50
head -2 "$d/p.net" | tail -1 | grep -qx -- '-1 -1 2'
if "$1" --intersect paraboloid:0 zplane:1 2>/dev/null; then exit 1; fi
echo ok
