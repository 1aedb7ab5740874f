#!/usr/bin/env python3
# sine_curves.py N POINTS: N sine waves of POINTS points each, "x y z" a line
# and a blank line between curves: x from 0 to 100, y = 5 sin(x / 5) + 30 k
# for curve k, z 0.
import math
import sys


def main():
    n, points = int(sys.argv[1]), int(sys.argv[2])
    out = []
    for k in range(n):
        if k:
            out.append("")
        for i in range(points):
            x = 100.0 * i / (points - 1)
            out.append("%.9g %.9g 0" % (x, 5.0 * math.sin(x / 5.0) + 30.0 * k))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
