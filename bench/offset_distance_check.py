#!/usr/bin/env python3
# offset_distance_check.py CURVES OFFSETS D: for every 100th point of each
# offset curve, away from the ends (its first and last 2 % of points left
# out), the distance to its source curve (shapely); prints the number
# checked, the number outside D +- 0.01 and the largest deviation.
import os
import sys

from shapely.geometry import LineString, Point

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from shapely_offset_peer import curves  # noqa: E402


def main():
    src, off, d = curves(sys.argv[1]), curves(sys.argv[2]), abs(float(sys.argv[3]))
    checked = bad = 0
    worst = 0.0
    for a, b in zip(src, off):
        line = LineString(a)
        skip = max(1, len(b) // 50)
        for i in range(skip, len(b) - skip, 100):
            e = abs(line.distance(Point(b[i])) - d)
            checked += 1
            worst = max(worst, e)
            bad += e > 0.01
    print("checked %d outside %d worst %.6f" % (checked, bad, worst))
    return 1 if bad or len(src) != len(off) else 0


if __name__ == "__main__":
    sys.exit(main())
