#!/usr/bin/env python3
"""The helix sweep of curvebench: input files and the check of its output.

  sweep_helix.py write TURNS PATH SECTIONS
      PATH: a helix of radius 20 and pitch 10 about Z, 8 Bezier segments a
      turn; SECTIONS: a circle of radius 2 in four Bezier quarters.
  sweep_helix.py check TURNS OUTPUT
      OUTPUT of `curvebench sweep PATH SECTIONS --rows --samples K`: every
      placed row is the circle moved rigidly into the plane across the
      helix's tangent at its joint (within 1e-4), and every surface sample
      lies within 5 % of the radius from the helix.
"""
import math
import sys

R, PITCH, SEGMENTS, RADIUS = 20.0, 10.0, 8, 2.0
C = PITCH / (2 * math.pi)
STEP = 2 * math.pi / SEGMENTS


def helix(t):
    return (R * math.cos(t), R * math.sin(t), C * t)


def tangent(t):
    return (-R * math.sin(t), R * math.cos(t), C)


def circle():
    k = 4.0 / 3 * math.tan(math.pi / 8)
    pts = []
    for q in range(4):
        a, b = q * math.pi / 2, (q + 1) * math.pi / 2
        pts += [(math.cos(a), math.sin(a)),
                (math.cos(a) - k * math.sin(a), math.sin(a) + k * math.cos(a)),
                (math.cos(b) + k * math.sin(b), math.sin(b) - k * math.cos(b)),
                (math.cos(b), math.sin(b))]
    return [(RADIUS * x, RADIUS * y) for x, y in pts]


def write(turns, path, sections):
    h = 4.0 / 3 * math.tan(STEP / 4)
    with open(path, "w") as f:
        for s in range(turns * SEGMENTS):
            a, b = s * STEP, (s + 1) * STEP
            p0, p3, t0, t3 = helix(a), helix(b), tangent(a), tangent(b)
            for p in (p0, [p0[i] + h * t0[i] for i in range(3)],
                      [p3[i] - h * t3[i] for i in range(3)], p3):
                f.write("%.9g %.9g %.9g\n" % tuple(p))
    with open(sections, "w") as f:
        for x, y in circle():
            f.write("%.9g %.9g\n" % (x, y))


def dist(a, b):
    return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))


def helix_distance(x):
    # Nearest turn by height, then the angle; refined by a ternary search.
    t = math.atan2(x[1], x[0])
    t += 2 * math.pi * round((x[2] / C - t) / (2 * math.pi))
    lo, hi = t - 0.5, t + 0.5
    for _ in range(100):
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if dist(x, helix(m1)) < dist(x, helix(m2)):
            hi = m2
        else:
            lo = m1
    return dist(x, helix((lo + hi) / 2))


def check(turns, output):
    rows, samples = {}, []
    for line in open(output):
        w = line.split()
        if w and w[0] == "row":
            rows.setdefault(int(w[1]), []).append(tuple(map(float, w[2:5])))
        elif w and w[0] == "sample":
            samples.append(tuple(map(float, w[1:4])))
    sec = circle()
    bad = 0
    worst_row = 0.0
    if len(rows) != turns * SEGMENTS + 1:
        print("rows: %d, expected %d" % (len(rows), turns * SEGMENTS + 1))
        return 1
    for j, pts in sorted(rows.items()):
        t = (j - 1) * STEP
        p, d = helix(t), tangent(t)
        n = math.sqrt(sum(v * v for v in d))
        d = [v / n for v in d]
        if len(pts) != len(sec):
            print("row %d: %d points" % (j, len(pts)))
            return 1
        for k, x in enumerate(pts):
            off = [x[i] - p[i] for i in range(3)]
            errors = [abs(sum(off[i] * d[i] for i in range(3))),
                      abs(math.hypot(*off) - math.hypot(*sec[k])),
                      abs(dist(x, pts[0]) - math.hypot(sec[k][0] - sec[0][0], sec[k][1] - sec[0][1]))]
            worst_row = max(worst_row, max(errors))
            if max(errors) > 1e-4:
                bad += 1
                if bad <= 5:
                    print("row %d point %d off by %.3g" % (j, k + 1, max(errors)))
    worst_sample = max((abs(helix_distance(x) - RADIUS) for x in samples), default=float("inf"))
    print("rows %d, worst row error %.3g; samples %d, worst radius error %.3g of %g"
          % (len(rows), worst_row, len(samples), worst_sample, RADIUS))
    return 1 if bad or not samples or worst_sample > 0.05 * RADIUS else 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "write":
        write(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(int(sys.argv[2]), sys.argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
