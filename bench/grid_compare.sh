#!/usr/bin/env bash
# grid_compare.sh BUILD_DIR [ROWS COLUMNS [RUNS [PEER_RAYS]]]: curvebench
# grid's rays stage against OCCT's GeomAPI_IntCS on the same rays and
# B-spline surface (occt_grid_peer), whole processes, paired run by run;
# prints both times and their ratio (ours / OCCT). OCCT takes about 0.1 s a
# ray on 103 x 103 points: with PEER_RAYS below 10000 the peer casts the first
# PEER_RAYS rays and its time is scaled to 10,000.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
build=${1:?usage: grid_compare.sh BUILD_DIR [ROWS COLUMNS [RUNS [PEER_RAYS]]]}
rows=${2:-103}
cols=${3:-103}
runs=${4:-5}
peer_rays=${5:-10000}
peer=$(occt_peer "$build" occt_grid_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)
for ((i = 0; i < runs; ++i)); do
  ours=$("$build/bench/curvebench" grid "$rows" "$cols")
  theirs=$("$peer" "$rows" "$cols" "$peer_rays")
  a=$(echo "$ours" | awk '$2=="rays" && $1=="stage" {print $3}')
  b=$(echo "$theirs" | awk -v n="$peer_rays" '$2=="rays" && $1=="stage" {print $3 * 10000 / n}')
  ha=$(echo "$ours" | awk '$2=="ray_hits" {print $3}')
  hb=$(echo "$theirs" | awk '$2=="ray_hits" {print $3}')
  awk -v a="$a" -v b="$b" -v ha="$ha" -v hb="$hb" \
    'BEGIN {printf "run ours %s (hits %s) occt %s (hits %s) ratio %.4f\n", a, ha, b, hb, a / b}'
  awk -v a="$a" -v b="$b" 'BEGIN {print a / b}' >>"$tmp/ratios"
done
echo "median ratio $(median <"$tmp/ratios")"
