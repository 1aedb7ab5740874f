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
  stacked    the identical triangle lifted by i*1e-7 in z: coincident within tolerance
  fan        (0,0,0) (1,0,0) (0.5,cos a,sin a), a = 2 pi i/COUNT: all on one edge
  spike      (0,0,0) (cos a,sin a,0) (cos b,sin b,0), a = 2 pi i/COUNT,
             b = 2 pi (i+1)/COUNT: all around one corner
  thinstrip  a connected strip 1e-4 wide along x, two facets per unit
  degenerate the same as line
  cylinder   a closed cylinder of COUNT facets (COUNT/4 segments) whose caps
             are fans around their centres
  sliver     (i,0,0) (i+1,0,0) (i+0.5,1e-6,0): needle-thin triangles in a row
  huge       the strip's triangles 4 wide, moved to 1e7
  soup       random triangles of unit size in a cube of COUNT unit cells (seeded)

and two DXF files (FILE is written as DXF):
  insertbomb  blocks nested COUNT deep, each inserting the one below ten times,
              over one LINE: 10^COUNT lines from a few kilobytes
  insertarray one INSERT of a block of one LINE in COUNT x COUNT rows and columns

and VRML files (FILE is written as VRML 2.0) whose one triangle repeats:
  vrmluse       one triangle's Shape as L0, then Group L1 ... L(COUNT-1), each
                using the one below twice, every level at the top of the file:
                2^COUNT - 1 triangles
  vrmlproto     the same with PROTOs P0 ... P(COUNT-1) and one instance of each
  vrmltransform Transforms nested COUNT deep, each defining the one below and
                using it again: 2^(COUNT-1) triangles
  vrmldeepuse   COUNT DEFs, each nesting the USE of the one before 190 Groups
                deep: one triangle, nested about 190 * COUNT levels
  vrmlinline    FILE (NAME.wrl) and COUNT - 1 files beside it (NAME-1.wrl ...),
                each inlining the next twice, the last holding the triangle:
                2^(COUNT-1) triangles

and a native model file of an old version (FILE is written as one):
  oldgroups   a version 320 file of COUNT empty groups with short headers,
              upgraded when opened (32 bytes a group)
"""
import math
import os
import random
import struct
import sys


def cylinder(n):
    """A closed cylinder of n facets (rounded down to a multiple of 4)."""
    seg = max(3, n // 4)
    ring = [(math.cos(2 * math.pi * k / seg), math.sin(2 * math.pi * k / seg)) for k in range(seg)]
    for k in range(seg):
        (x0, y0), (x1, y1) = ring[k], ring[(k + 1) % seg]
        yield (x0, y0, 0), (x1, y1, 0), (x1, y1, 1)
        yield (x0, y0, 0), (x1, y1, 1), (x0, y0, 1)
        yield (0, 0, 0), (x1, y1, 0), (x0, y0, 0)
        yield (0, 0, 1), (x0, y0, 1), (x1, y1, 1)


def facets(kind, n):
    if kind == "cylinder":
        yield from cylinder(n)
        return
    side = max(1, int(n ** 0.5))
    cube = max(1.0, n ** (1 / 3))
    rnd = random.Random(7)
    for i in range(n):
        if kind == "strip":
            yield (i, 0, 0), (i + 1, 0, 0), (i, 1, 0)
        elif kind == "scattered":
            x, y = 2 * (i % side), 2 * (i // side)
            yield (x, y, 0), (x + 1, y, 0), (x, y + 1, 0)
        elif kind == "collinear":
            yield (i, 0, 0), (i + 1, 0, 0), (i + 0.5, 0, 0)
        elif kind in ("line", "degenerate"):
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
        elif kind == "stacked":
            z = i * 1e-7
            yield (0, 0, z), (1, 0, z), (0, 1, z)
        elif kind == "fan":
            a = 2 * math.pi * i / n
            yield (0, 0, 0), (1, 0, 0), (0.5, math.cos(a), math.sin(a))
        elif kind == "spike":
            a, b = 2 * math.pi * i / n, 2 * math.pi * (i + 1) / n
            yield (0, 0, 0), (math.cos(a), math.sin(a), 0), (math.cos(b), math.sin(b), 0)
        elif kind == "thinstrip":
            k = i // 2
            if i % 2 == 0:
                yield (k, 0, 0), (k + 1, 0, 0), (k, 1e-4, 0)
            else:
                yield (k + 1, 0, 0), (k + 1, 1e-4, 0), (k, 1e-4, 0)
        elif kind == "sliver":
            yield (i, 0, 0), (i + 1, 0, 0), (i + 0.5, 1e-6, 0)
        elif kind == "huge":
            x = 1e7 + 4 * i
            yield (x, 1e7, 1e7), (x + 4, 1e7, 1e7), (x, 1e7 + 4, 1e7)
        elif kind == "soup":
            c = [rnd.random() * cube for _ in range(3)]
            yield tuple(tuple(c[k] + rnd.random() - 0.5 for k in range(3)) for _ in range(3))
        elif kind == "needle":
            yield (i, 0, 0), (i + 1, 0, 0), (i + 1, 0, 0)
        else:
            raise SystemExit("unknown kind " + kind)


def dxf_lines(*codes):
    return "".join(str(c) + "\n" for c in codes)


def insert_dxf(kind, n):
    """The text of an INSERT-bomb DXF file."""
    line = dxf_lines(0, "LINE", 8, 0, 10, 0, 20, 0, 30, 0, 11, 1, 21, 0, 31, 0)
    blocks = dxf_lines(0, "SECTION", 2, "BLOCKS", 0, "BLOCK", 2, "L0", 10, 0, 20, 0, 30, 0)
    blocks += line + dxf_lines(0, "ENDBLK")
    if kind == "insertbomb":
        for level in range(1, n + 1):
            blocks += dxf_lines(0, "BLOCK", 2, "L%d" % level, 10, 0, 20, 0, 30, 0)
            for k in range(10):
                blocks += dxf_lines(0, "INSERT", 8, 0, 2, "L%d" % (level - 1), 10, k, 20, 0, 30, 0)
            blocks += dxf_lines(0, "ENDBLK")
        top = dxf_lines(0, "INSERT", 8, 0, 2, "L%d" % n)
    else:
        top = dxf_lines(0, "INSERT", 8, 0, 2, "L0", 70, n, 71, n, 44, 2, 45, 2)
    return (blocks + dxf_lines(0, "ENDSEC", 0, "SECTION", 2, "ENTITIES") + top +
            dxf_lines(0, "ENDSEC", 0, "EOF"))


VRML_HEAD = "#VRML V2.0 utf8\n"
VRML_SHAPE = ("Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
              " coordIndex [0 1 2 -1] } }")


def vrml_files(kind, n, path):
    """The VRML files of a repeat kind, as (path, text) pairs."""
    if kind == "vrmlinline":
        names = [path] + ["%s-%d.wrl" % (os.path.splitext(path)[0], k) for k in range(1, n)]
        files = []
        for k, name in enumerate(names):
            if k + 1 < n:
                url = os.path.basename(names[k + 1])
                body = 'Inline { url "%s" }\nInline { url "%s" }\n' % (url, url)
            else:
                body = VRML_SHAPE + "\n"
            files.append((name, VRML_HEAD + body))
        return files
    text = VRML_HEAD
    if kind == "vrmluse":
        text += "DEF L0 " + VRML_SHAPE + "\n"
        for k in range(1, n):
            text += "DEF L%d Group { children [ USE L%d USE L%d ] }\n" % (k, k - 1, k - 1)
    elif kind == "vrmlproto":
        text += "PROTO P0 [ ] { " + VRML_SHAPE + " }\n"
        for k in range(1, n):
            text += "PROTO P%d [ ] { Group { children [ P%d { } P%d { } ] } }\n" % (k, k - 1, k - 1)
        text += "".join("P%d { }\n" % k for k in range(n))
    elif kind == "vrmldeepuse":
        text += "DEF L0 " + VRML_SHAPE + "\n"
        for k in range(1, n):
            text += ("DEF L%d " % k + "Group { children [ " * 190 + "USE L%d" % (k - 1) +
                     " ] }" * 190 + "\n")
    elif kind == "vrmltransform":
        inner = "DEF T0 Transform { children [ " + VRML_SHAPE + " ] }"
        for k in range(1, n):
            inner = "DEF T%d Transform { translation 1 0 0 children [ %s USE T%d ] }" % (k, inner, k - 1)
        text += inner + "\n"
    else:
        raise SystemExit("unknown kind " + kind)
    return [(path, text)]


def old_groups(n):
    """A version 320 native image of n empty groups of 8-word headers."""
    root = [0] * 48
    root[0], root[1], root[2], root[3], root[5], root[47] = 8 * n, 10, 900, 48, 1, 320
    group = struct.pack("<8i", 0, 10, 600, 8, 0, 1, 0, 0)
    return struct.pack("<48i", *root) + group * n


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    kind, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if kind == "oldgroups":
        with open(path, "wb") as f:
            f.write(old_groups(n))
        return
    if kind.startswith("vrml"):
        for name, text in vrml_files(kind, n, path):
            with open(name, "w") as f:
                f.write(text)
        return
    if kind in ("insertbomb", "insertarray"):
        with open(path, "w") as f:
            f.write(insert_dxf(kind, n))
        return
    tris = list(facets(kind, n))
    with open(path, "wb") as f:
        f.write(("hostile " + kind).encode().ljust(80, b"\0"))
        f.write(struct.pack("<I", len(tris)))
        for tri in tris:
            f.write(struct.pack("<3f", 0.0, 0.0, 0.0))
            for p in tri:
                f.write(struct.pack("<3f", *p))
            f.write(b"\0\0")


if __name__ == "__main__":
    main()
