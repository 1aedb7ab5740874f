#!/usr/bin/env python3
# Peer of `cebench --until sample`: every curve of an "x y z" file (a blank
# line between curves) as scipy's BSpline of degree 3 over the knots 0 ... n + 3,
# 11 samples a span (t = 0, 0.1, ..., 1 of spans 3 ... n); prints the span and
# sample counts and x + y + z + 150 summed over the samples.
import sys

import numpy as np
from scipy.interpolate import BSpline


def curves(path):
    with open(path, "rb") as f:
        block = []
        for raw in f:
            line = raw.strip()
            if not line:
                if block:
                    yield np.array(block, dtype=np.float32)
                block = []
                continue
            block.append([float(v) for v in line.split()])
        if block:
            yield np.array(block, dtype=np.float32)


spans = 0
total = 0.0
steps = np.arange(11) / 10.0
for c in curves(sys.argv[1]):
    n = len(c)
    if n < 4:
        continue
    spline = BSpline(np.arange(n + 4, dtype=float), c.astype(float), 3)
    x = (np.arange(3, n, dtype=float)[:, None] + steps[None, :]).ravel()
    s = spline(x)
    spans += n - 3
    total += float(np.sum(s, dtype=np.float64)) + 150.0 * len(x)
print("count spans %d" % spans)
print("count samples %d" % (spans * 11))
print("value sample_sum %.17g" % total)
