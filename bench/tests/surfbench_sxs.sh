#!/bin/sh
# surfbench --sxs on the plane z = 0 over [0, 2]^2 (2 x 2 patches) and the
# plane x = 0.5 from (0.5, 0.5, 0): one curve from y = 0 to y = 2 on both
# planes within 1e-6, with a patch-border position at y = 1.
# Usage: surfbench_sxs.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
printf 'N 3;3\nP0;0;0\nP1;0;0\nP2;0;0\n%%\nP0;1;0\nP1;1;0\nP2;1;0\n%%\nP0;2;0\nP1;2;0\nP2;2;0\n$\n' >"$d/a.dtf"
printf 'N 3;3\nP0.5;0;-0.5\nP0.5;1;-0.5\nP0.5;2;-0.5\n%%\nP0.5;0;0.5\nP0.5;1;0.5\nP0.5;2;0.5\n%%\nP0.5;0;1.5\nP0.5;1;1.5\nP0.5;2;1.5\n$\n' >"$d/b.dtf"
"$1" --sxs "$d/a.dtf" "$d/b.dtf" 0.5,0.5,0.5,0.5 >"$d/out"
cat "$d/out"
grep -q '^stage march ' "$d/out"
grep -qx 'count border_positions [1-9][0-9]*' "$d/out"
awk '
  function abs(x) { return x < 0 ? -x : x }
  /^count positions / { n = $3 }
  /^point / {
    ++k; if (k == 1) first = $3; last = $3
    if (abs($2 - 0.5) >= 1e-6 || abs($4) >= 1e-6) { print "off the planes: " $0; bad = 1 }
    if (k > 1 && $3 <= y) { print "not along y: " $0; bad = 1 }
    y = $3 }
  END { if (k != n || k < 3 || abs(first) > 1e-9 || abs(last - 2) > 1e-9) { print "curve: " k " points from " first " to " last; bad = 1 }
        exit bad }' "$d/out"
