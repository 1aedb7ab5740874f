#!/usr/bin/env python3
"""Writes two crossing planes as VDA-FS SURF elements (power form, unit
spans): the floor z = 0 over x in [-3, 3], y in [0, 4] (one patch along x,
four along y) and the wall x = 0 over y in [0, 4], z in [-3, 3] (four patches
along y, one along z). Their normals point along +z and +x.

  cross_planes_vda.py FILE.vda
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vda_surf import surf_lines  # noqa: E402


def surf(name, nu, nv, patch):
    items = ["%d" % nu, "%d" % nv] + ["%d." % k for k in range(nu + 1)] + ["%d." % k for k in range(nv + 1)]
    for j in range(nv):
        for i in range(nu):
            items += ["4", "4"]
            for coeffs in patch(i, j):
                c = [0.0] * 16
                for (a, b), v in coeffs.items():
                    c[a + 4 * b] = v
                items += ["%.12E" % v for v in c]
    return surf_lines(name, items)


def main(path):
    floor = surf("FLOOR", 1, 4, lambda i, j: ({(0, 0): -3.0, (1, 0): 6.0}, {(0, 0): float(j), (0, 1): 1.0}, {}))
    wall = surf("WALL", 4, 1, lambda i, j: ({}, {(0, 0): float(i), (1, 0): 1.0}, {(0, 0): -3.0, (0, 1): 6.0}))
    with open(path, "w") as out:
        out.write("\n".join(["PLANES   = HEADER / 1", "CROSSING PLANES"] + floor + wall + ["E        = END"]) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: cross_planes_vda.py FILE.vda")
    main(sys.argv[1])
