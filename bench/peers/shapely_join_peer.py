#!/usr/bin/env python3
# shapely_join_peer.py FILE: the polylines of FILE ("x y" lines, a blank line
# between two) merged end to end by shapely's linemerge. Prints
# "count pieces N", "count curves N" and "count closed_curves N".
import sys

from shapely.geometry import LineString
from shapely.ops import linemerge


def main():
    if len(sys.argv) != 2:
        print("usage: shapely_join_peer.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        blocks = f.read().split(b"\n\n")
    lines = []
    for block in blocks:
        words = block.split()
        if words:
            lines.append(LineString(list(zip(map(float, words[0::2]), map(float, words[1::2])))))
    merged = linemerge(lines)
    parts = list(merged.geoms) if hasattr(merged, "geoms") else [merged]
    print("count pieces %d" % len(lines))
    print("count curves %d" % len(parts))
    print("count closed_curves %d" % sum(1 for p in parts if p.is_closed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
