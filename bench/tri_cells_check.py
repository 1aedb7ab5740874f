#!/usr/bin/env python3
"""tri_cells_check.py TRIBENCH DIR [create]

Without `create` it runs `TRIBENCH --until cells --stl DIR/tri_cells.stl plate:6:8` and checks the
triangulation of the 6 x 6 plate with octagonal holes: its area is that of
the model within 1e-9 relative, no triangle is degenerate, and in
the STL file (corners welded where they agree to 1e-6) no edge is used more
than twice and the edges used once form exactly 37 closed loops: the border
and the 36 holes, no crack between the squares.

The model's area is 36 (1 - sin(pi/4) / 4) but for its nets, held in single
precision: a square's net point i + 1/3 is rounded, so the map from (u, v)
is not quite linear and moves the octagons' corners by up to 2e-7. The area
wanted is each unit square less the octagon through its corners' images.

With `create` it runs the driver's stages on the model as records
(`--until create`): the unit cube `box` is closed (every edge used twice,
|volume| 1 within 1e-6, no gap polyline, no failed surface); `box:5` leaves
4 gap polylines, and so does `--gapcheck box:5`; `wave:6:8` at chord 0.01
has no failed surface and its edges used once form 37 closed loops.
"""
import math
import os
import struct
import subprocess
import sys


def read_stl(path):
    data = open(path, "rb").read()
    n = struct.unpack_from("<I", data, 80)[0]
    if len(data) != 84 + 50 * n:
        raise SystemExit("bad STL size")
    tris = []
    for i in range(n):
        v = struct.unpack_from("<12f", data, 84 + 50 * i)
        tris.append([v[3:6], v[6:9], v[9:12]])
    return tris


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bezier(c, t):
    s = 1 - t
    return s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3]


def plate_area(g, h):
    """g x g unit squares less their h-gon holes, through the rounded nets."""
    area = 0.0
    for i in range(g):
        for j in range(g):
            cx = [f32(i + k / 3.0) for k in range(4)]
            cy = [f32(j + k / 3.0) for k in range(4)]
            pts = []
            for k in range(h):
                a = -2 * math.pi * k / h
                pts.append((bezier(cx, 0.5 + 0.25 * math.cos(a)), bezier(cy, 0.5 + 0.25 * math.sin(a))))
            twice = sum(pts[k][0] * pts[(k + 1) % h][1] - pts[(k + 1) % h][0] * pts[k][1] for k in range(h))
            area += 1 - abs(twice) / 2
    return area


def run(tribench, args):
    out = subprocess.run([tribench] + args, capture_output=True, text=True)
    print(" ".join(args))
    print(out.stdout + out.stderr)
    if out.returncode != 0:
        raise SystemExit("tribench failed")
    values = {}
    for line in out.stdout.splitlines():
        w = line.split()
        if len(w) == 3 and w[0] in ("count", "value"):
            values[w[1]] = float(w[2])
    return values


def edge_loops(tris):
    """Edges used more than twice, edges used once, their loops and the
    vertices not on exactly two of them (corners welded to 1e-6)."""
    key = {}

    def weld(p):
        k = tuple(round(c * 1e6) for c in p)
        return key.setdefault(k, len(key))

    edges = {}
    for t in tris:
        c = [weld(p) for p in t]
        for a, b in ((c[0], c[1]), (c[1], c[2]), (c[2], c[0])):
            e = (min(a, b), max(a, b))
            edges[e] = edges.get(e, 0) + 1
    over = sum(1 for n in edges.values() if n > 2)
    once = [e for e, n in edges.items() if n == 1]
    links = {}
    for a, b in once:
        links.setdefault(a, []).append(b)
        links.setdefault(b, []).append(a)
    open_ends = sum(1 for v in links.values() if len(v) != 2)
    seen = set()
    loops = 0
    for start in links:
        if start in seen:
            continue
        loops += 1
        stack = [start]
        seen.add(start)
        while stack:
            v = stack.pop()
            for w in links[v]:
                if w not in seen:
                    seen.add(w)
                    stack.append(w)
    print("triangles %d, edges used once %d in %d loops, %d vertices not on two of them, "
          "%d edges used three times or more" % (len(tris), len(once), loops, open_ends, over))
    return over, len(once), loops, open_ends


def volume(tris):
    v = 0.0
    for a, b, c in tris:
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) / 6
    return v


def check_create(tribench, folder):
    stl = os.path.join(folder, "tri_create.stl")
    ok = True
    values = run(tribench, ["--until", "create", "--stl", stl, "box"])
    tris = read_stl(stl)
    over, once, loops, open_ends = edge_loops(tris)
    vol = volume(tris)
    print("box volume %.9g" % vol)
    if over or once or abs(abs(vol) - 1) > 1e-6 or values.get("gap_polylines") != 0 or \
            values.get("failed_surfaces") != 0:
        print("the box is not closed")
        ok = False
    values = run(tribench, ["--until", "create", "box:5"])
    if values.get("gap_polylines") != 4:
        print("box:5 gap polylines %r, want 4" % values.get("gap_polylines"))
        ok = False
    values = run(tribench, ["--gapcheck", "box:5"])
    if values.get("gap_polylines") != 4:
        print("gap check of box:5: %r, want 4" % values.get("gap_polylines"))
        ok = False
    values = run(tribench, ["--until", "create", "--chord", "0.01", "--stl", stl, "wave:6:8"])
    over, once, loops, open_ends = edge_loops(read_stl(stl))
    os.remove(stl)
    if values.get("failed_surfaces") != 0 or over or open_ends or loops != 37:
        print("wave:6:8 is not whole")
        ok = False
    sys.exit(0 if ok else 1)


def main():
    tribench, folder = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 3 and sys.argv[3] == "create":
        check_create(tribench, folder)
    stl = os.path.join(folder, "tri_cells.stl")
    values = run(tribench, ["--until", "cells", "--stl", stl, "plate:6:8"])
    want = plate_area(6, 8)
    exact = 36 * (1 - math.sin(math.pi / 4) / 4)
    print("area of the model %.12g, of the exact plate %.12g" % (want, exact))
    ok = True
    if abs(values.get("area", 0) - want) > 1e-9 * want:
        print("area %r, want %r" % (values.get("area"), want))
        ok = False
    if values.get("degenerate_triangles", -1) != 0:
        print("degenerate triangles")
        ok = False
    tris = read_stl(stl)
    os.remove(stl)
    over, once, loops, open_ends = edge_loops(tris)
    if over or open_ends or loops != 37:
        ok = False
    sys.exit(0 if ok else 1)


main()
