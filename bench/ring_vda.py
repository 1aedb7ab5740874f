#!/usr/bin/env python3
"""Writes a ring about the X axis as one VDA-FS SURF of 4 x 4 bicubic patches
(power form, unit spans): a tube of radius r around a circle of radius R in
the plane x = 0, each patch the tensor product of two quarter-circle Bezier
arcs.

  ring_vda.py write R r FILE.vda
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vda_surf import write_vda_surf  # noqa: E402

K = 0.5522847498


def quarter(q):
    # Unit quarter circle q (0..3) as four Bezier points (cos, sin).
    pts = [(1, 0), (1, K), (K, 1), (0, 1)]
    out = []
    for c, s in pts:
        for _ in range(q):
            c, s = -s, c
        out.append((c, s))
    return out


def power(p):
    # Bezier points p0..p3 of one coordinate as power coefficients.
    return [p[0], -3 * p[0] + 3 * p[1], 3 * p[0] - 6 * p[1] + 3 * p[2],
            -p[0] + 3 * p[1] - 3 * p[2] + p[3]]


def write(big, small, path):
    items = ["4", "4"] + ["%d." % k for k in range(5)] * 2
    for j in range(4):          # around the tube
        for i in range(4):      # around the ring
            ring = quarter(i)
            tube = quarter(j)
            net = [[(small * tube[b][0],
                     (big + small * tube[b][1]) * ring[a][0],
                     (big + small * tube[b][1]) * ring[a][1]) for a in range(4)] for b in range(4)]
            items += ["4", "4"]
            for c in range(3):
                rows = [power([net[b][a][c] for a in range(4)]) for b in range(4)]
                coef = [power([rows[b][a] for b in range(4)]) for a in range(4)]
                for b in range(4):
                    for a in range(4):
                        items.append("%.12E" % coef[a][b])
    write_vda_surf(path, "RING", "RING R %g TUBE %g" % (big, small), items)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "write":
        write(float(sys.argv[2]), float(sys.argv[3]), sys.argv[4])
    else:
        sys.exit(__doc__)
