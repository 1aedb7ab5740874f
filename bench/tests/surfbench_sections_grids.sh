#!/bin/sh
# surfbench --sections on the built-in grids: paraboloid:2 at 0.25 and 0.5
# gives one closed circle a level (radius 0.5 and sqrt(0.5) within 1e-3, z on
# the level), paraboloid:1 at 0.25 one closed circle inside its one patch,
# zplane:5 at 5 runs to its end.
# Usage: surfbench_sections_grids.sh SURFBENCH
set -eu
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
circles() {
  awk -v want="$1" '
    function abs(x) { return x < 0 ? -x : x }
    /^level / { z = $2; r = sqrt(z) }
    /^curve / { if ($3 != "closed") { print "open: " $0; bad = 1 } }
    /^point / {
      ++k
      if (abs(sqrt($2 * $2 + $3 * $3) - r) >= 1e-3 || abs($4 - z) >= 1e-4) { print "off the circle: " $0; bad = 1 } }
    /^count closed_curves / { closed = $3 }
    END { if (closed != want || k < 8 * want) { print closed " closed curves, " k " points"; bad = 1 }
          exit bad }' "$2"
}
"$1" --sections paraboloid:2 0.25,0.5 >"$d/two"
grep -qx 'count result 0' "$d/two"
grep -qx 'count curves 2' "$d/two"
grep -qx 'level 0.25 1' "$d/two"
grep -qx 'level 0.5 1' "$d/two"
circles 2 "$d/two"
"$1" --sections paraboloid:1 0.25 >"$d/one"
grep -qx 'count curves 1' "$d/one"
circles 1 "$d/one"
"$1" --sections zplane:5 5 >"$d/flat"
grep -qx 'count result 0' "$d/flat"
