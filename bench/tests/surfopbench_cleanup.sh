#!/bin/sh
# surfopbench_cleanup.sh SURFOPBENCH BOX6 DIR: box6.vda with a copy of its
# face 3 appended: Clean-Up finds one duplicate and leaves six surfaces.
bench=$1 box=$2 dir=$3
d="$dir/surfopbench_cleanup.$$"
rm -rf "$d" && mkdir -p "$d" || exit 1
trap 'rm -rf "$d"' EXIT
awk '/^F3 /{copy = 1} copy && /^F4 /{copy = 0} copy {sub(/^F3 /, "F7 "); extra = extra $0 "\n"}
     /END/ {printf "%s", extra} {print}' "$box" >"$d/box7.vda" || exit 1
out=$("$bench" --op cleanup:1,0 "$d/box7.vda")
r=$?
echo "$out"
test $r = 0 &&
  echo "$out" | grep -qx 'count duplicates 1' &&
  echo "$out" | grep -qx 'count surfaces_left 6' &&
  echo "$out" | grep -qx 'message   total 1 duplicate surfaces found' &&
  echo "$out" | grep -qx 'message   no empty surfaces found'
