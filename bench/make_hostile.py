#!/usr/bin/env python3
"""Writes small hostile binary STL files for meshbench.

  make_hostile.py KIND COUNT FILE

KIND (facet i of COUNT):
  strip      (i,0,0) (i+1,0,0) (i,1,0): triangles that touch only at corners
  scattered  the strip's triangle moved apart on a grid: no two touch
  collinear  (i,0,0) (i+1,0,0) (i+0.5,0,0): zero-area triangles touching at corners
  line       (i,0,0) (i+1,0,0) (i+2,0,0): zero-area triangles overlapping on a line
  needle     (i,0,0) (i+1,0,0) (i+1,0,0): two equal corners (removed by the weld)
  identical  (0,0,0) (1,0,0) (0,1,0) every time: coincident duplicates
  rotated    the identical triangle with its corners rotated by i: copies in three orders
  flipped    the identical triangle, every other copy turned over
  pierced    the identical triangle, the middle facet replaced by one crossing it
"""
import struct
import sys


def facets(kind, n):
    side = max(1, int(n ** 0.5))
    for i in range(n):
        if kind == "strip":
            yield (i, 0, 0), (i + 1, 0, 0), (i, 1, 0)
        elif kind == "scattered":
            x, y = 2 * (i % side), 2 * (i // side)
            yield (x, y, 0), (x + 1, y, 0), (x, y + 1, 0)
        elif kind == "collinear":
            yield (i, 0, 0), (i + 1, 0, 0), (i + 0.5, 0, 0)
        elif kind == "line":
            yield (i, 0, 0), (i + 1, 0, 0), (i + 2, 0, 0)
        elif kind == "identical":
            yield (0, 0, 0), (1, 0, 0), (0, 1, 0)
        elif kind == "rotated":
            c = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
            yield c[i % 3], c[(i + 1) % 3], c[(i + 2) % 3]
        elif kind == "flipped":
            yield ((0, 0, 0), (1, 0, 0), (0, 1, 0)) if i % 2 == 0 else ((0, 0, 0), (0, 1, 0), (1, 0, 0))
        elif kind == "pierced":
            if i == n // 2:
                yield (0.2, 0.2, -1), (0.3, 0.2, 1), (0.2, 0.3, 1)
            else:
                yield (0, 0, 0), (1, 0, 0), (0, 1, 0)
        elif kind == "needle":
            yield (i, 0, 0), (i + 1, 0, 0), (i + 1, 0, 0)
        else:
            raise SystemExit("unknown kind " + kind)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    kind, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path, "wb") as f:
        f.write(("hostile " + kind).encode().ljust(80, b"\0"))
        f.write(struct.pack("<I", n))
        for tri in facets(kind, n):
            f.write(struct.pack("<3f", 0.0, 0.0, 0.0))
            for p in tri:
                f.write(struct.pack("<3f", *p))
            f.write(b"\0\0")


if __name__ == "__main__":
    main()
