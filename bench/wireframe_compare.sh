#!/usr/bin/env bash
# wireframe_compare.sh BUILD_DIR [PATCHES TRIM_EDGES [RUNS]]: curvebench's
# wireframe stage against OCCT's Geom_BezierSurface::D0 on the same grid,
# whole processes, paired run by run; prints both times and their ratio.
# First the surface points of a random net checked against the same peer.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
build=${1:?usage: wireframe_compare.sh BUILD_DIR [PATCHES TRIM_EDGES [RUNS]]}
patches=${2:-50}
edges=${3:-10000}
runs=${4:-5}
peer=$(occt_peer "$build" occt_wireframe_peer TKG3d TKG2d TKMath TKernel)
"$build/bench/curvebench" surface_points 4 10000 7 | "$peer" --check
for ((i = 0; i < runs; ++i)); do
  ours=$("$build/bench/curvebench" wireframe "$patches" "$edges" | awk '$2=="wireframe" {print $3}')
  theirs=$("$peer" "$patches" "$edges" | awk '$2=="wireframe" {print $3}')
  awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "run ours %s occt %s ratio %.2f\n", a, b, a / b}'
done
