#!/usr/bin/env python3
"""tracer_area_check.py MESHBENCH FILE...

Runs `MESHBENCH --until tracer_write --tracer-out DIR FILE` for each file and
checks the written "phd" file: one file, faces = model_triangles, vertices =
3 x faces, each face a triangle, and the faces' area the STL facets' area
within 1e-5 (relative).
"""
import math
import os
import subprocess
import sys
import tempfile

from texture_area_check import area, read_stl


def counts(out):
    c = {}
    for line in out.splitlines():
        w = line.split()
        if len(w) == 3 and w[0] == "count":
            c[w[1]] = int(w[2])
    return c


def phd_area(path):
    with open(path, encoding="ascii") as f:
        head = f.readline().split()
        if head[0] != "phd":
            raise ValueError("not a phd file")
        nv, nf = int(head[1]), int(head[2])
        xyz = [tuple(map(float, f.readline().split())) for _ in range(nv)]
        total = 0.0
        for _ in range(nf):
            w = f.readline().split()
            if w[0] != "3" or len(w) != 4:
                raise ValueError("face not a triangle: " + " ".join(w))
            a, b, c = (xyz[int(i) - 1] for i in w[1:])
            total += area(a + b + c)
        return nv, nf, total


def main():
    meshbench, files = sys.argv[1], sys.argv[2:]
    bad = 0
    for path in files:
        with tempfile.TemporaryDirectory() as d:
            out = subprocess.run([meshbench, "--until", "tracer_write", "--tracer-out", d, path],
                                 capture_output=True, text=True).stdout
            c = counts(out)
            want = sum(area(p) for p in read_stl(path))
            name = os.path.basename(path)
            if c.get("tracer_files") != 1:
                print(f"{name}: {c.get('tracer_files')} tracer files")
                bad += 1
                continue
            nv, nf, got = phd_area(os.path.join(d, "1.dat"))
            ok = nf == c.get("model_triangles") and nv == 3 * nf and abs(got - want) <= 1e-5 * want
            print(f"{name}: faces {nf} triangles {c.get('model_triangles')} vertices {nv} "
                  f"area {got:.9g} stl {want:.9g} {'ok' if ok else 'WRONG'}")
            bad += not ok
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
