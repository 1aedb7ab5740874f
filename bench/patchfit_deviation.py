#!/usr/bin/env python3
"""The largest distance of the curve points from patchfit's surface, each
point taken at the parameters patchfit wrote for it.

  patchfit_deviation.py CURVES.txt STEM0.vda

CURVES.txt as saddle_curves.py txt writes it; STEM0.vda patchfit's output:
one SURF of power-basis patches on unit spans, then one CURVE of straight
segments per input curve whose points (x, y) are the SURF's two parameters
in its order (the surface's v and u). Prints
"value deviation D"; exit 1 when the counts do not agree.
"""
import math
import re
import sys


def elements(path):
    """(keyword, numbers) of each element of a VDA-FS file."""
    out, name, text = [], None, ""
    for line in open(path):
        line = line.rstrip("\r\n")[:72]
        m = re.match(r"\s*\S+\s*=\s*(\w+)\s*/?(.*)", line)
        if m and "=" in line.split("/")[0]:
            if name:
                out.append((name, text))
            name, text = m.group(1), m.group(2)
        else:
            text += " " + line
    if name:
        out.append((name, text))
    return [(k, [float(x) for x in re.findall(r"[-+]?\d+\.?\d*(?:[Ee][-+]?\d+)?", t)])
            for k, t in out]


def surface(nums):
    ns, nt = int(nums[0]), int(nums[1])
    k = 2 + ns + 1 + nt + 1
    patches = {}
    for j in range(nt):
        for i in range(ns):
            os_, ot = int(nums[k]), int(nums[k + 1])
            k += 2
            n = os_ * ot
            patches[(i, j)] = (os_, ot, nums[k:k + n], nums[k + n:k + 2 * n], nums[k + 2 * n:k + 3 * n])
            k += 3 * n
    return ns, nt, patches


def evaluate(surf, s, t):
    ns, nt, patches = surf
    i, j = min(max(int(math.floor(s)), 0), ns - 1), min(max(int(math.floor(t)), 0), nt - 1)
    os_, ot, *coef = patches[(i, j)]
    ls, lt = s - i, t - j
    out = []
    for c in coef:
        v = 0.0
        for b in range(ot):
            for a in range(os_):
                v += c[b * os_ + a] * ls ** a * lt ** b
        out.append(v)
    return out


def curve_points(nums):
    n = int(nums[0])
    k = 1 + n + 1
    pts = []
    for _ in range(n):
        order = int(nums[k])
        x, y, z = nums[k + 1:k + 1 + order], nums[k + 1 + order:k + 1 + 2 * order], nums[k + 1 + 2 * order:k + 1 + 3 * order]
        pts.append((x[0], y[0], z[0]))
        end = (sum(x), sum(y), sum(z))
        k += 1 + 3 * order
    pts.append(end)
    return pts


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    curves, cur = [], None
    for line in open(sys.argv[1]):
        f = line.split()
        if f[0] == "curve":
            cur = []
            curves.append(cur)
        else:
            cur.append(tuple(float(x) for x in f))
    els = elements(sys.argv[2])
    surfs = [surface(n) for k, n in els if k == "SURF"]
    params = [curve_points(n) for k, n in els if k == "CURVE"]
    if len(surfs) != 1 or len(params) != len(curves):
        sys.stderr.write("patchfit_deviation: %d surfaces, %d curves for %d\n" % (len(surfs), len(params), len(curves)))
        return 1
    worst = 0.0
    for c, uv in zip(curves, params):
        if len(c) != len(uv):
            sys.stderr.write("patchfit_deviation: %d parameters for %d points\n" % (len(uv), len(c)))
            return 1
        for p, q in zip(c, uv):
            e = evaluate(surfs[0], q[0], q[1])
            worst = max(worst, math.dist(p, e))
    print("value deviation %.6g" % worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
