#!/bin/sh
# surfopbench_split.sh SURFOPBENCH BOX6 DIR: box6.vda with the plane z = 0.5
# over [-0.5, 1.5] x [-0.5, 1.5] as its last surface, the parting surface:
# the top and the four cut sides above it, the bottom and the sides below.
bench=$1 box=$2 dir=$3
d="$dir/surfopbench_split.$$"
rm -rf "$d" && mkdir -p "$d" || exit 1
trap 'rm -rf "$d"' EXIT
awk '/END/ {
       print "P1       = SURF / 1, 1, 0., 1., 0., 1., 2, 2,"
       print "  -0.5, 2., 0., 0.,"
       print "  -0.5, 0., 2., 0.,"
       print "  0.5, 0., 0., 0."
     } {print}' "$box" >"$d/box7.vda" || exit 1
out=$("$bench" --op split "$d/box7.vda")
r=$?
echo "$out"
test $r = 0 &&
  echo "$out" | grep -qx 'count upper 5' &&
  echo "$out" | grep -qx 'count lower 5'
