#!/usr/bin/env python3
"""Writes N curves of M points on the saddle z = (x^2 - y^2) / 10 over
[-10, 10]^2 as VDA-FS polylines (CURVE elements of straight segments), or
as the plain text the OCCT plate peer reads.

  saddle_curves.py vda N M FILE.vda
  saddle_curves.py txt N M FILE.txt

Curves alternate between the two families x = const and y = const (the
first family first), each family's constants spread evenly over [-10, 10].
The text form: one "curve M" line per curve, then M lines "x y z".
"""
import sys


def f(x, y):
    return (x * x - y * y) / 10.0


def curves(n, m):
    fam = [[], []]
    for k in range(n):
        fam[k % 2].append(k)
    out = []
    for k in range(n):
        family = k % 2
        members = fam[family]
        i = members.index(k)
        c = -10.0 + 20.0 * i / (len(members) - 1) if len(members) > 1 else 0.0
        pts = []
        for j in range(m):
            t = -10.0 + 20.0 * j / (m - 1)
            x, y = (c, t) if family == 0 else (t, c)
            pts.append((x, y, f(x, y)))
        out.append(pts)
    return out


def card_lines(head, items):
    lines = []
    line = head
    for k, item in enumerate(items):
        piece = item + ("," if k + 1 < len(items) else "")
        if len(line) + len(piece) + 1 > 72:
            lines.append(line.rstrip())
            line = "  "
        line += piece + " "
    lines.append(line.rstrip())
    return lines


def write_vda(cs, path):
    lines = ["SADDLE   = HEADER / 1", "SADDLE CURVES"]
    for n, pts in enumerate(cs, 1):
        segs = len(pts) - 1
        items = ["%d" % segs] + ["%d." % k for k in range(segs + 1)]
        for a, b in zip(pts, pts[1:]):
            items.append("2")
            for k in range(3):
                items += ["%.9E" % a[k], "%.9E" % (b[k] - a[k])]
        lines += card_lines("C%-7d = CURVE / " % n, items)
    lines.append("SADDLE   = END")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def write_txt(cs, path):
    with open(path, "w") as fh:
        for pts in cs:
            fh.write("curve %d\n" % len(pts))
            for p in pts:
                fh.write("%.9g %.9g %.9g\n" % p)


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("vda", "txt"):
        sys.stderr.write(__doc__)
        return 2
    cs = curves(int(sys.argv[2]), int(sys.argv[3]))
    (write_vda if sys.argv[1] == "vda" else write_txt)(cs, sys.argv[4])
    return 0


if __name__ == "__main__":
    sys.exit(main())
