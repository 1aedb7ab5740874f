#!/bin/sh
# surfopbench_slice.sh SURFOPBENCH SADDLE_VDA_PY DIR: the saddle of 4 x 4
# patches sliced from -0.5 to 0.5 by 0.25 gives 5 levels; every contour point
# lies at one of the levels (the ends moved 1e-6 inside) and within 1e-3 of
# the saddle.
bench=$1 saddle=$2 dir=$3
d="$dir/surfopbench_slice.$$"
rm -rf "$d" && mkdir -p "$d" || exit 1
trap 'rm -rf "$d"' EXIT
python3 "$saddle" write 4 "$d/saddle.vda" || exit 1
out=$("$bench" --op slice:-0.5,0.5,0.25,0.01,0.1 "$d/saddle.vda" --curves "$d/curves.txt")
r=$?
echo "$out"
test $r = 0 || exit 1
echo "$out" | grep -qx 'count levels 5' || exit 1
echo "$out" | grep -q '^stage slice ' || exit 1
test -s "$d/curves.txt" || exit 1
awk 'NF == 3 {
  n++
  z = $3; f = ($1 * $1 * $1 - 3 * $1 * $2 * $2) / 4
  if (f - z > 1e-3 || z - f > 1e-3) { bad++; if (bad < 5) print "off the saddle:", $0 }
  ok = 0
  for (k = 0; k < 5; k++) { l = -0.5 + 0.25 * k; if (z - l < 2e-6 && l - z < 2e-6) ok = 1 }
  if (!ok) { off++; if (off < 5) print "off the levels:", $0 }
}
END { print "points", n; exit !(n > 0 && bad == 0 && off == 0) }' "$d/curves.txt"
