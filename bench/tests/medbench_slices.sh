#!/bin/sh
# medbench_slices.sh MEDBENCH: ten DICOM slices (gdcmimg, placed with
# dcmodify) of discs of radius 6 to 15 pixels, 1 mm apart; medbench --step 3
# segments 4 of them and skins them into one STL file reaching from z 0 to 9.
bench=$1
for p in gdcmimg dcmodify python3; do command -v "$p" >/dev/null || exit 77; done
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
python3 - "$d" <<'PY' || exit 1
import sys
d = sys.argv[1]
for k in range(10):
    w = h = 48
    r = 6 + k
    data = bytes(200 if (x - 24) ** 2 + (y - 24) ** 2 < r * r else 0 for y in range(h) for x in range(w))
    with open("%s/disc%02d.pgm" % (d, k), "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h) + data)
PY
for k in 0 1 2 3 4 5 6 7 8 9; do
  gdcmimg -i "$d/disc0$k.pgm" -o "$d/slice0$k.dcm" || exit 1
  dcmodify -nb -i "(0020,0032)=0\\0\\$k" -i "(0020,0037)=1\\0\\0\\0\\1\\0" -i "(0028,0030)=0.5\\0.5" \
    -i "(0018,0050)=1" "$d/slice0$k.dcm" >/dev/null || exit 1
  rm -f "$d/disc0$k.pgm"
done
printf 'threshold = 100\r\nmin_points = 8\r\n' > "$d/rvmedical.par"
out=$("$bench" --step 3 "$d" .dcm)
r=$?
echo "$out"
test $r = 0 || exit 1
echo "$out" | grep -q '^message Segmentation ready. 4 of 10 slices processed, ' || exit 1
echo "$out" | grep -qx 'count slices 4' || exit 1
echo "$out" | grep -qx 'count stl 1' || exit 1
set -- "$d"/slc*.stl
test $# = 1 && test -f "$1" || exit 1
python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
n = struct.unpack_from("<I", data, 80)[0]
assert len(data) == 84 + 50 * n and n > 0, "binary STL of %d facets" % n
zs = [struct.unpack_from("<f", data, 84 + 50 * i + 12 + 12 * c + 8)[0] for i in range(n) for c in range(3)]
print("facets %d z %.4f .. %.4f" % (n, min(zs), max(zs)))
assert abs(min(zs)) < 1e-3 and abs(max(zs) - 9) < 1e-3
PY
