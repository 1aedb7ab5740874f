#!/usr/bin/env python3
"""curvebench's 2D curve routines against their Python peers.

  curve2d_peers.py bulge CURVEBENCH [CASES]
      CASES (1,000) seeded random bulge arcs through `curvebench bulge`
      against ezdxf.math.bulge_to_arc: centre, radius and both end angles
      within 1e-5; a NaN bulge and a straight one give no arc.
  curve2d_peers.py loops CURVEBENCH DIR
      Figure-eight polygons through `curvebench loops` (files in DIR): the
      small lobe goes (count = its vertices - 1), the result is simple and
      has the big lobe's area (shapely); a simple loop and a loop touching
      itself at a vertex lose nothing.
Exits 77 when a peer module is missing.
"""
import math
import os
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

try:
    from ezdxf.math import bulge_to_arc
    from shapely.geometry import Polygon
except ImportError as e:
    print("peer missing:", e)
    sys.exit(77)

TOL = 1e-5


def run(exe, *args):
    out = subprocess.run([exe, *map(str, args)], capture_output=True, text=True, check=True).stdout
    return out.split("\n")


def angle_diff(a, b):
    return abs(math.remainder(a - b, 2 * math.pi))


def bulge_case(exe, case):
    x1, y1, x2, y2, b = case
    line = run(exe, "bulge", repr(x1), repr(y1), repr(x2), repr(y2), repr(b))[0].split()
    if line[0] != "arc":
        print("no arc:", case)
        return False
    cx, cy, r, start, sweep = map(float, line[1:])
    centre, a0, a1, radius = bulge_to_arc((x1, y1), (x2, y2), b)
    # ezdxf runs counter-clockwise: a clockwise arc has its ends swapped.
    s, e = (start, start + sweep) if sweep > 0 else (start + sweep, start)
    scale = max(1.0, radius)
    errs = (abs(cx - centre.x) / scale, abs(cy - centre.y) / scale, abs(r - radius) / scale,
            angle_diff(s, a0), angle_diff(e, a1))
    if max(errs) > TOL:
        print("differs:", case, (cx, cy, r, start, sweep), (centre, a0, a1, radius), errs)
        return False
    return True


def check_bulge(exe, cases):
    rng = random.Random(1)
    todo = []
    for k in range(cases):
        x1, y1, x2, y2 = (rng.uniform(-100, 100) for _ in range(4))
        b = rng.choice((-1, 1)) * 10 ** rng.uniform(-2, 1)
        if k % 10 == 0:
            b = rng.choice((-1, 1)) * rng.uniform(0.9, 1.1)  # near half circles
        todo.append((x1, y1, x2, y2, b))
    with ThreadPoolExecutor(4) as pool:
        bad = sum(not ok for ok in pool.map(lambda c: bulge_case(exe, c), todo))
    for b in ("nan", "0", "1e-7"):
        line = run(exe, "bulge", 1, 0, 0, 1, b)[0]
        if line != "count result 0":
            print("bulge", b, "gave", line)
            bad += 1
    print(f"bulge cases {cases} differing {bad}")
    return bad == 0


def loop_points(exe, path, pts):
    with open(path, "w") as f:
        f.write("".join(f"{x!r} {y!r}\n" for x, y in pts))
    lines = run(exe, "loops", path)
    os.remove(path)
    removed = int(next(l for l in lines if l.startswith("count removed")).split()[2])
    kept = [tuple(map(float, l.split()[1:])) for l in lines if l.startswith("point ")]
    return removed, kept


def check_loops(exe, folder):
    ok = True
    path = os.path.join(folder, "curve2d_loop.txt")
    rng = random.Random(7)
    for k in range(20):
        # A big lobe to the right of the crossing at the origin, a small one to
        # its left, both star-shaped about their centres.
        big_n, small_n = rng.randint(8, 40), rng.randint(3, 12)
        R, r = rng.uniform(5, 20), rng.uniform(0.5, 2)
        big = [(R + R * 0.8 * math.cos(t) * rng.uniform(0.9, 1.0), R * 0.8 * math.sin(t) * rng.uniform(0.9, 1.0))
               for t in (math.pi * (0.85 - 1.7 * i / (big_n - 1)) for i in range(big_n))]
        small = [(-r - r * 0.8 * math.cos(t), r * 0.8 * math.sin(t))
                 for t in (math.pi * (0.8 - 1.6 * i / (small_n - 1)) for i in range(small_n))]
        # The big lobe runs clockwise from its upper left end to its lower
        # left end; the chain then crosses to the small lobe's upper right,
        # which runs round to its lower right and back across to the start.
        pts = big + small
        removed, kept = loop_points(exe, path, pts)
        ring = Polygon(kept)
        # The big lobe alone: its points and the crossing of the two chords.
        x = crossing(big[-1], small[0], small[-1], big[0])
        expect = Polygon(big + [x]) if x else None
        good = (x is not None and removed == small_n - 1 and ring.is_valid and
                abs(ring.area - expect.area) <= 1e-4 * expect.area)
        if k < 3 or not good:
            print("figure eight", k, "removed", removed, "of", small_n, "area", ring.area)
        if not good:
            print("figure eight", k, "removed", removed, "of", small_n, "valid", ring.is_valid,
                  "area", ring.area, "expected", expect.area if expect else None)
            ok = False
    simple = [(math.cos(2 * math.pi * i / 12), math.sin(2 * math.pi * i / 12)) for i in range(12)]
    touch = [(0, 0), (4, 2), (4, -2), (-6, 3), (-6, -3)]
    for name, pts in (("simple", simple), ("touch", touch)):
        removed, kept = loop_points(exe, path, pts)
        if removed != 0 or len(kept) != len(pts):
            print(name, "loop lost", removed, "points")
            ok = False
    print("loops", "ok" if ok else "differ")
    return ok


def crossing(p, q, r, s):
    d = (q[0] - p[0]) * (s[1] - r[1]) - (q[1] - p[1]) * (s[0] - r[0])
    if d == 0:
        return None
    u = ((r[0] - p[0]) * (s[1] - r[1]) - (r[1] - p[1]) * (s[0] - r[0])) / d
    v = ((r[0] - p[0]) * (q[1] - p[1]) - (r[1] - p[1]) * (q[0] - p[0])) / d
    if not (0 < u < 1 and 0 < v < 1):
        return None
    return (p[0] + u * (q[0] - p[0]), p[1] + u * (q[1] - p[1]))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "bulge":
        return 0 if check_bulge(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000) else 1
    if len(sys.argv) == 4 and sys.argv[1] == "loops":
        return 0 if check_loops(sys.argv[2], sys.argv[3]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
