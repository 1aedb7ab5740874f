#!/usr/bin/env python3
"""texture_area_check.py MESHBENCH F FILE...

Runs `MESHBENCH --texture F FILE` for each file and checks its areas: claimed
plus unclaimed is the model's area, and for an STL file the unclaimed area is
the area of its facets beyond x = xmin + F (xmax - xmin), found here by
clipping every facet at that plane; both within 1e-6 of the model's area.
"""
import math
import struct
import subprocess
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def read_stl(path):
    data = open(path, "rb").read()
    if len(data) >= 84:
        n = struct.unpack_from("<I", data, 80)[0]
        if 84 + 50 * n == len(data):
            return [struct.unpack_from("<9f", data, 84 + 50 * i + 12) for i in range(n)]
    facets, cur = [], []
    for line in data.decode("latin-1").splitlines():
        w = line.split()
        if w and w[0] == "vertex":
            cur.extend(f32(float(x)) for x in w[1:4])
            if len(cur) == 9:
                facets.append(tuple(cur))
                cur = []
    return facets


def area(p):
    a = [p[3] - p[0], p[4] - p[1], p[5] - p[2]]
    b = [p[6] - p[0], p[7] - p[1], p[8] - p[2]]
    c = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    return math.sqrt(c[0] ** 2 + c[1] ** 2 + c[2] ** 2) / 2


def area_beyond(facet, cut):
    """Area of the part of the facet with x > cut."""
    pts = [facet[0:3], facet[3:6], facet[6:9]]
    poly = []
    for i in range(3):
        a, b = pts[i], pts[(i + 1) % 3]
        if a[0] > cut:
            poly.append(a)
        if (a[0] > cut) != (b[0] > cut):
            s = (cut - a[0]) / (b[0] - a[0])
            poly.append(tuple(a[k] + s * (b[k] - a[k]) for k in range(3)))
    total = 0.0
    for i in range(1, len(poly) - 1):
        total += area(poly[0] + poly[i] + poly[i + 1])
    return total


def run(meshbench, fraction, path):
    out = subprocess.run([meshbench, "--texture", fraction, path], check=True,
                         capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        w = line.split()
        if len(w) == 3 and w[0] in ("value", "count"):
            values[w[1]] = float(w[2])
    return values


def main():
    meshbench, fraction, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    bad = 0
    for path in files:
        v = run(meshbench, fraction, path)
        claimed, unclaimed = v["texture_claimed_area"], v["texture_unclaimed_area"]
        model = v["texture_model_area"]
        line = f"{path}: claimed {claimed:.9g} unclaimed {unclaimed:.9g} model {model:.9g}"
        ok = abs(claimed + unclaimed - model) <= 1e-6 * model
        if path.lower().endswith(".stl"):
            facets = read_stl(path)
            xs = [p[k] for p in facets for k in (0, 3, 6)]
            xmin, xmax = min(xs), max(xs)
            cut = f32(xmin + float(fraction) * f32(xmax - xmin))
            beyond = sum(area_beyond(p, cut) for p in facets)
            whole = sum(area(p) for p in facets)
            line += f" beyond {beyond:.9g} facets {whole:.9g}"
            ok = ok and abs(unclaimed - beyond) <= 1e-6 * whole and abs(model - whole) <= 1e-6 * whole
        print(("ok   " if ok else "FAIL ") + line)
        bad += not ok
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
