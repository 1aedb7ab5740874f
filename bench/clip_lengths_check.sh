#!/bin/sh
# clip_lengths_check.sh [TOLERANCE] < clipbench output of a sphere cut with
# --lengths: every level within 90 % of the radius from the centre has a length
# within TOLERANCE (default 0.005) of 2 pi sqrt(r^2 - d^2), the radius and the
# centre taken from the extent. Prints the worst deviation; exit 1 past it.
awk -v tol="${1:-0.005}" '
  /^value extent_min / { lo = $3 }
  /^value extent_max / { hi = $3 }
  /^level / { n++; z[n] = $2; len[n] = $3 }
  END {
    r = (hi - lo) / 2; c = (hi + lo) / 2; worst = 0; checked = 0
    for (i = 1; i <= n; i++) {
      d = z[i] - c; if (d < 0) d = -d
      if (d > 0.9 * r) continue
      want = 2 * 3.141592653589793 * sqrt(r * r - d * d)
      dev = (len[i] - want) / want; if (dev < 0) dev = -dev
      if (dev > worst) { worst = dev; at = z[i] }
      checked++
    }
    printf "lengths checked %d, worst deviation %.6f at level %s (tolerance %s)\n", checked, worst, at, tol
    exit !(checked > 0 && worst <= tol)
  }'
