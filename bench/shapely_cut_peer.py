#!/usr/bin/python3
"""The lines of a curvebench cutset file ("x y" a line, a blank line between
two polylines) noded by shapely's unary_union: prints "count pieces N", the
number of segments between crossings, and the run's time and peak memory."""
import resource
import sys
import time

from shapely.geometry import LineString
from shapely.ops import unary_union


def read_lines(path):
    lines, cur = [], []
    with open(path, encoding="ascii") as f:
        for row in f:
            row = row.strip()
            if not row:
                if len(cur) > 1:
                    lines.append(LineString(cur))
                cur = []
                continue
            x, y = row.split()
            cur.append((float(x), float(y)))
    if len(cur) > 1:
        lines.append(LineString(cur))
    return lines


def main():
    if len(sys.argv) != 2:
        print("usage: shapely_cut_peer.py FILE", file=sys.stderr)
        return 2
    start = time.perf_counter()
    lines = read_lines(sys.argv[1])
    print(f"stage read {time.perf_counter() - start:.6f}")
    t = time.perf_counter()
    merged = unary_union(lines)
    pieces = len(merged.geoms) if hasattr(merged, "geoms") else 1
    print(f"stage cut {time.perf_counter() - t:.6f}")
    print(f"count curves {len(lines)}")
    print(f"count pieces {pieces}")
    print(f"stage total {time.perf_counter() - start:.6f}")
    print(f"peak_mb {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
