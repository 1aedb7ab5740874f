#!/usr/bin/env python3
# shapely_offset_peer.py FILE D [OUT]: every curve of FILE ("x y z" a line,
# a blank line between curves) as a LineString offset by D to its left with
# mitred joins (shapely's parallel_offset). Prints "count curves N" and
# "count points N" (of the offsets); OUT, when given, gets the offsets in
# FILE's form (z 0).
import sys

from shapely.geometry import LineString


def curves(path):
    out, cur = [], []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                if cur:
                    out.append(cur)
                cur = []
                continue
            cur.append((float(w[0]), float(w[1])))
    if cur:
        out.append(cur)
    return out


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: shapely_offset_peer.py FILE D [OUT]", file=sys.stderr)
        return 2
    d = float(sys.argv[2])
    result = [LineString(c).parallel_offset(d, "left", join_style=2) for c in curves(sys.argv[1])]
    print("count curves %d" % len(result))
    print("count points %d" % sum(len(r.coords) for r in result if r.geom_type == "LineString"))
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w") as f:
            for k, r in enumerate(result):
                if k:
                    f.write("\n")
                for x, y in r.coords:
                    f.write("%.9g %.9g 0\n" % (x, y))
    return 0


if __name__ == "__main__":
    sys.exit(main())
