#!/bin/sh
# curvebench cap / fill / extend with --stl: the capped Bezier tube of
# radius 5 and height 10 is closed (every edge used twice) and encloses
# 250 pi within 0.5 %, the capped B-spline tube is closed too; the fill of
# the tilted 64-gon of radius 5 has the 64-gon's area within 2e-6 (float
# trim loops and facets leave about 1e-6) with every corner in its plane;
# the fills of the tube's ends have 50 pi within 0.5 %; the sheet extended
# by 2 has 11 x 15. An unwritable target fails.
# Usage: curvebench_stl.sh CURVEBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
value() { sed -n "s/^$1 //p" "$2"; }
check() { awk -v x="$1" -v want="$2" -v tol="$3" -v what="$4" \
  'BEGIN { d = x - want; if (d < 0) d = -d; if (d > tol) { print what ": " x ", not " want; exit 1 } }'; }
"$1" cap tube:5:10:4 --stl "$d/cap.stl" >"$d/cap" 2>/dev/null
test -s "$d/cap.stl"
test "$(value 'count open_edges' "$d/cap")" = 0
check "$(value 'value stl_volume' "$d/cap")" 785.398163 3.93 "cap volume"
"$1" cap tube:5:10:4:bspline --stl "$d/capb.stl" >"$d/capb" 2>/dev/null
test "$(value 'count open_edges' "$d/capb")" = 0
"$1" fill circle:5:2:30 --stl "$d/circle.stl" >"$d/circle" 2>/dev/null
check "$(value 'value stl_area' "$d/circle")" 78.4137123 2e-6 "circle area"
check "$(value 'value plane_error' "$d/circle")" 0 1e-4 "circle plane"
"$1" fill tube:5:10:4 --stl "$d/fill.stl" >"$d/fill" 2>/dev/null
test "$(value 'count records' "$d/fill")" = 4
check "$(value 'value stl_area' "$d/fill")" 157.079633 0.79 "fill area"
"$1" extend sheet:3 2 --stl "$d/sheet.stl" >"$d/sheet" 2>/dev/null
check "$(value 'value stl_area' "$d/sheet")" 165 1e-6 "sheet area"
if "$1" cap tube:5:10:4 --stl "$d/no/such/folder/x.stl" >"$d/bad" 2>"$d/bad.err"; then exit 1; fi
grep -q 'cannot write' "$d/bad.err"
echo ok
