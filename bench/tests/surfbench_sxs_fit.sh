#!/bin/sh
# surfbench --sxs --fit on the plane z = 0 over [0, 2]^2 and the plane x = 0.5
# from (0.5, 0.5, 0): the traced line becomes a general curve of at least one
# segment whose evaluated points stay within 1e-6 of the traced polyline.
# Usage: surfbench_sxs_fit.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
printf 'N 3;3\nP0;0;0\nP1;0;0\nP2;0;0\n%%\nP0;1;0\nP1;1;0\nP2;1;0\n%%\nP0;2;0\nP1;2;0\nP2;2;0\n$\n' >"$d/a.dtf"
printf 'N 3;3\nP0.5;0;-0.5\nP0.5;1;-0.5\nP0.5;2;-0.5\n%%\nP0.5;0;0.5\nP0.5;1;0.5\nP0.5;2;0.5\n%%\nP0.5;0;1.5\nP0.5;1;1.5\nP0.5;2;1.5\n$\n' >"$d/b.dtf"
"$1" --sxs "$d/a.dtf" "$d/b.dtf" 0.5,0.5,0.5,0.5 --fit >"$d/out"
cat "$d/out"
grep -q '^stage fit ' "$d/out"
grep -qx 'count fit_segments [1-9][0-9]*' "$d/out"
awk '/^value fit_max_error / { found = 1; if (!($3 < 1e-6)) { print "fit error " $3; bad = 1 } }
     END { if (!found) { print "no fit_max_error"; bad = 1 } exit bad }' "$d/out"
