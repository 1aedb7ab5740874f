#!/bin/sh
# surfopbench_blend.sh SURFOPBENCH CROSS_PLANES_VDA_PY DIR: on the floor
# z = 0 and the wall x = 0, Rolling Ball Blend of radius 1 makes one blend
# whose every STL vertex lies 1 +- 2e-3 from an axis along y through
# (+-1, +-1) in x, z, in that quadrant; Multiple Blend of radius 2 rolls a
# ball of 1.9 the same way; Union All/All trims both planes.
bench=$1 planes=$2 dir=$3
d="$dir/surfopbench_blend.$$"
rm -rf "$d" && mkdir -p "$d" || exit 1
trap 'rm -rf "$d"' EXIT
python3 "$planes" "$d/planes.vda" || exit 1

# ball STL RADIUS: every vertex on the quarter cylinder of its quadrant.
ball() {
  python3 - "$1" "$2" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
r = float(sys.argv[2])
count = struct.unpack("<I", data[80:84])[0]
vs = []
for k in range(count):
    f = struct.unpack("<12f", data[84 + 50 * k:84 + 50 * k + 48])
    vs += [f[3:6], f[6:9], f[9:12]]
if not vs:
    sys.exit("no triangles")
cx = r if sum(v[0] for v in vs) > 0 else -r
cz = r if sum(v[2] for v in vs) > 0 else -r
bad = [v for v in vs if abs(math.hypot(v[0] - cx, v[2] - cz) - r) > 2e-3 or v[0] * cx < -2e-3 or v[2] * cz < -2e-3]
print("triangles", count, "off", len(bad))
sys.exit(1 if bad else 0)
PY
}

out=$("$bench" --op blend:1 "$d/planes.vda" --stl "$d/blend.stl")
r=$?
echo "$out"
test $r = 0 || exit 1
echo "$out" | grep -q '^stage open ' && echo "$out" | grep -q '^stage blend ' || exit 1
echo "$out" | grep -qx 'count blends 1' || exit 1
ball "$d/blend.stl" 1 || exit 1

out=$("$bench" --op multiblend:2 "$d/planes.vda" --stl "$d/multi.stl")
r=$?
echo "$out"
test $r = 0 && echo "$out" | grep -qx 'count blends 1' || exit 1
ball "$d/multi.stl" 1.9 || exit 1

out=$("$bench" --op union "$d/planes.vda" --stl "$d/union.stl")
r=$?
echo "$out"
test $r = 0 && echo "$out" | grep -qx 'count trimmed 2' && test -s "$d/union.stl"
