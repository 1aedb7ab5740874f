#!/usr/bin/env python3
# stl_curves.py STL NCURVES NPOINTS: curves for cebench from a binary STL:
# its facet corners in file order, each kept point at least 0.0011 from the
# two kept before it, NCURVES curves of NPOINTS points, "x y z" a line and a
# blank line after each curve, to stdout.
import math, struct, sys
path, ncurves, npoints = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = []
kept = []
done = 0
with open(path, "rb") as f:
    f.seek(80)
    (count,) = struct.unpack("<I", f.read(4))
    for _ in range(count):
        rec = f.read(50)
        if len(rec) < 50:
            break
        v = struct.unpack("<12f", rec[:48])
        for k in range(3):
            p = v[3 + 3 * k: 6 + 3 * k]
            if any(math.dist(p, q) < 0.0011 for q in kept[-2:]):
                continue
            kept.append(p)
            out.append("%.9g %.9g %.9g\n" % p)
            if len(kept) == npoints:
                out.append("\n")
                kept = []
                done += 1
                if done == ncurves:
                    break
        if done == ncurves:
            break
sys.stdout.write("".join(out))
