#!/usr/bin/env python3
"""Writes the cubic saddle z = (x^3 - 3 x y^2) / 4 over [-1, 1]^2 as one
VDA-FS SURF of N x N bicubic patches (power form, unit spans), or checks a
binary STL of it.

  saddle_vda.py write N FILE.vda
  saddle_vda.py check FILE.stl TOL    every vertex within TOL of the saddle,
                                      the area within 0.5 % of the surface's;
                                      prints value max_vertex_error, value
                                      area, value saddle_area; exit 1 when a
                                      check fails
"""
import math
import struct
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vda_surf import write_vda_surf  # noqa: E402


def f(x, y):
    return (x ** 3 - 3 * x * y * y) / 4


def poly_mul(a, b):
    out = {}
    for (i, j), u in a.items():
        for (k, m), v in b.items():
            out[(i + k, j + m)] = out.get((i + k, j + m), 0.0) + u * v
    return out


def poly_add(a, b, scale=1.0):
    out = dict(a)
    for key, v in b.items():
        out[key] = out.get(key, 0.0) + scale * v
    return out


def write(n, path):
    h = 2.0 / n
    items = ["%d" % n, "%d" % n] + ["%d." % k for k in range(n + 1)] * 2
    for j in range(n):
        for i in range(n):
            x = {(0, 0): -1 + i * h, (1, 0): h}
            y = {(0, 0): -1 + j * h, (0, 1): h}
            x3 = poly_mul(poly_mul(x, x), x)
            xy2 = poly_mul(x, poly_mul(y, y))
            z = {k: v / 4 for k, v in poly_add(x3, xy2, -3.0).items()}
            items += ["4", "4"]
            for c in (x, y, z):
                for b in range(4):
                    for a in range(4):
                        items.append("%.12E" % c.get((a, b), 0.0))
    write_vda_surf(path, "SADDLE", "CUBIC SADDLE, %d X %d PATCHES" % (n, n), items)


def saddle_area(n=400):
    # Gauss-Legendre (3 points) on n x n cells.
    g = [(-math.sqrt(0.6), 5 / 9), (0.0, 8 / 9), (math.sqrt(0.6), 5 / 9)]
    h = 2.0 / n
    total = 0.0
    for i in range(n):
        for j in range(n):
            for gx, wx in g:
                for gy, wy in g:
                    x = -1 + (i + 0.5 + gx / 2) * h
                    y = -1 + (j + 0.5 + gy / 2) * h
                    fx = (3 * x * x - 3 * y * y) / 4
                    fy = -6 * x * y / 4
                    total += wx * wy * math.sqrt(1 + fx * fx + fy * fy) * h * h / 4
    return total


def check(path, tol):
    data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 80)[0]
    worst = 0.0
    area = 0.0
    for k in range(count):
        v = struct.unpack_from("<12f", data, 84 + 50 * k)
        p = [v[3:6], v[6:9], v[9:12]]
        for q in p:
            worst = max(worst, abs(q[2] - f(q[0], q[1])))
        e = [p[1][m] - p[0][m] for m in range(3)]
        g = [p[2][m] - p[0][m] for m in range(3)]
        c = (e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0])
        area += math.sqrt(c[0] ** 2 + c[1] ** 2 + c[2] ** 2) / 2
    exact = saddle_area()
    print("count stl_triangles %d" % count)
    print("value max_vertex_error %.3g" % worst)
    print("value area %.9g" % area)
    print("value saddle_area %.9g" % exact)
    ok = count > 0 and worst <= tol and abs(area - exact) <= 0.005 * exact
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(int(sys.argv[2]), sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], float(sys.argv[3])))
    sys.stderr.write(__doc__)
    sys.exit(2)
