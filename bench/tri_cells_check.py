#!/usr/bin/env python3
"""tri_cells_check.py TRIBENCH DIR

Runs `TRIBENCH --until cells --stl DIR/tri_cells.stl plate:6:8` and checks the
triangulation of the 6 x 6 plate with octagonal holes: its area is
36 (1 - sin(pi/4) / 4) within 1e-9 relative, no triangle is degenerate, and in
the STL file (corners welded where they agree to 1e-6) no edge is used more
than twice and the edges used once form exactly 37 closed loops: the border
and the 36 holes, no crack between the squares.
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


def main():
    tribench, folder = sys.argv[1], sys.argv[2]
    stl = os.path.join(folder, "tri_cells.stl")
    out = subprocess.run([tribench, "--until", "cells", "--stl", stl, "plate:6:8"],
                         capture_output=True, text=True)
    print(out.stdout + out.stderr)
    if out.returncode != 0:
        raise SystemExit("tribench failed")
    values = {}
    for line in out.stdout.splitlines():
        w = line.split()
        if len(w) == 3 and w[0] in ("count", "value"):
            values[w[1]] = float(w[2])
    want = 36 * (1 - math.sin(math.pi / 4) / 4)
    ok = True
    if abs(values.get("area", 0) - want) > 1e-9 * want:
        print("area %r, want %r" % (values.get("area"), want))
        ok = False
    if values.get("degenerate_triangles", -1) != 0:
        print("degenerate triangles")
        ok = False
    tris = read_stl(stl)
    os.remove(stl)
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
    if over or open_ends or loops != 37:
        ok = False
    sys.exit(0 if ok else 1)


main()
