#!/usr/bin/env python3
# shapely_thin_peer.py FILE TOL: the points of FILE (one "x y" a line) as a
# LineString simplified by shapely (Douglas-Peucker, no topology checks) at
# TOL / 2, the distance that curvebench thin keeps points within at TOL.
# Prints "count points N" and "count thinned_points N".
import sys

from shapely.geometry import LineString


def main():
    if len(sys.argv) != 3:
        print("usage: shapely_thin_peer.py FILE TOL", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        words = f.read().split()
    xs = map(float, words[0::2])
    ys = map(float, words[1::2])
    line = LineString(list(zip(xs, ys)))
    thin = line.simplify(float(sys.argv[2]) / 2, preserve_topology=False)
    print("count points %d" % len(line.coords))
    print("count thinned_points %d" % len(thin.coords))
    return 0


if __name__ == "__main__":
    sys.exit(main())
