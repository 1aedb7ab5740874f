#!/usr/bin/env python3
"""make_nastran_deck.py TRIANGLES OUT

Writes a Nastran bulk-data deck of small-field cards: a sphere of radius 50
as a latitude-longitude grid of GRID points and about TRIANGLES CTRIA3
elements (two a grid cell), for the Nastran reader's bench against gmsh.
"""
import math
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    want = int(sys.argv[1])
    rows = max(2, int(math.sqrt(want / 4)))
    cols = max(3, want // (2 * rows))
    r = 50.0
    with open(sys.argv[2], "w") as f:
        f.write("$ sphere of %d triangles\nBEGIN BULK\n" % (2 * rows * cols))
        gid = 0
        for i in range(rows + 1):
            t = math.pi * i / rows
            for j in range(cols):
                p = 2 * math.pi * j / cols
                gid += 1
                x, y, z = r * math.sin(t) * math.cos(p), r * math.sin(t) * math.sin(p), r * math.cos(t)
                f.write("GRID    %-8d        %8.3f%8.3f%8.3f\n" % (gid, x, y, z))
        eid = 0
        for i in range(rows):
            for j in range(cols):
                a = i * cols + j + 1
                b = i * cols + (j + 1) % cols + 1
                c, d = a + cols, b + cols
                for g in ((a, c, b), (b, c, d)):
                    eid += 1
                    f.write("CTRIA3  %-8d%-8d%-8d%-8d%-8d\n" % (eid, 1, g[0], g[1], g[2]))
        f.write("ENDDATA\n")


if __name__ == "__main__":
    main()
