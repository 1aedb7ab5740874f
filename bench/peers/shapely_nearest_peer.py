#!/usr/bin/env python3
# shapely_nearest_peer.py FILE: the nearest-curve queries of `cebench --drag`
# through shapely's STRtree. FILE is what `cebench --drag N --polylines FILE`
# writes: the sampled polylines of the curves a drag of curve 0 may snap to
# (float64 x y z), where each curve ends (int64 points), the model length of
# a pixel and the N query points (float64 x y), each block preceded by its
# int64 length. Every query asks the tree for the nearest polyline; those
# within 4 pixels count. Prints "count queries N" and "count curve_snaps N".
import sys

import numpy as np
from shapely.geometry import LineString, Point
from shapely.strtree import STRtree


def block(data, at, dtype):
    n = int(np.frombuffer(data, np.int64, 1, at)[0])
    at += 8
    values = np.frombuffer(data, dtype, n, at)
    return values, at + n * np.dtype(dtype).itemsize


def main():
    if len(sys.argv) != 2:
        print("usage: shapely_nearest_peer.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    xyz, at = block(data, 0, np.float64)
    ends, at = block(data, at, np.int64)
    pixel, at = block(data, at, np.float64)
    queries, at = block(data, at, np.float64)
    xy = xyz.reshape(-1, 3)[:, :2]
    lines = []
    start = 0
    for end in ends:
        if end - start >= 2:
            lines.append(LineString(xy[start:end]))
        start = end
    tree = STRtree(lines)
    reach = 4.0 * float(pixel[0])
    snaps = 0
    points = queries.reshape(-1, 2)
    for x, y in points:
        p = Point(x, y)
        nearest = tree.nearest(p)
        if nearest is not None and nearest.distance(p) <= reach:
            snaps += 1
    print("count queries %d" % len(points))
    print("count curve_snaps %d" % snaps)
    return 0


if __name__ == "__main__":
    sys.exit(main())
