#!/usr/bin/env bash
# silhouette_compare.sh [--pairs N] [--direction DX,DY,DZ] PATCHES
#
# `surfbench --silhouette smooth:P D` (P = PATCHES, D = 1,0.3,0.1: the
# silhouette driver as the parting command calls it) against
# `occt_contour_peer`, OCCT's Contap_Contour of the same net (`surfbench
# --write-net`). First the check: every walking-line point of OCCT's contour
# of smooth:20 within 0.02 of our polylines, and our max_residual at most
# 1e-3. Then both on PATCHES as whole processes in pairs that alternate
# which goes first (one warm-up pair, then N pairs, default 5): the medians
# of wall time and peak memory and of the pair-by-pair ratios (ours / OCCT).
# Needs the OCCT headers (libocct-modeling-algorithms-dev).
# Environment: SURFBENCH (default build/bench/surfbench, built in Release
# when missing), PEER_DIR (default build/bench-peers), CHECK_ONLY=1 (the
# check alone).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
direction=1,0.3,0.1
option() {
  case $1 in
    --direction) direction=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args_one "[--pairs N] [--direction DX,DY,DZ] PATCHES" "$@"
patches=$model
need_peers g++:g++

surfbench=${SURFBENCH:-$root/build/bench/surfbench}
release_build "$surfbench" surfbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_contour_peer TKHLR TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

# The check on the 20 x 20 grid.
"$surfbench" --write-net "$tmp/s20.net" smooth:20
"$surfbench" --silhouette smooth:20 "$direction" >"$tmp/ours20"
"$peer" "$tmp/s20.net" "$direction" --points >"$tmp/occt20"
awk '$1 == "value" && $2 == "max_residual" { r = $3 }
  END { printf "residual: largest |unit(Su x Sv) . unit(d)| %.2e\n", r; exit r == "" || r > 1e-3 }' "$tmp/ours20"
awk -v tol=0.02 -f "$root/bench/lib/polyline_check.awk" "$tmp/ours20" "$tmp/occt20"
[[ ${CHECK_ONLY:-0} == 1 ]] && exit 0

"$surfbench" --write-net "$tmp/s.net" "smooth:$patches"
: >"$tmp/stages_a"; : >"$tmp/stages_b"
ours() { timed "$tmp/A" "$tmp/a_out" "$surfbench" --silhouette "smooth:$patches" "$direction"; \
         sed -n 's/^stage \(silhouette\) /\1 /p' "$tmp/a_out" >>"$tmp/stages_a"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/s.net" "$direction"; \
           sed -n 's/^stage \(contour\) /\1 /p' "$tmp/b_out" >>"$tmp/stages_b"; }
alternate ours theirs
grep -qx 'count result 0' "$tmp/a_out"
echo "silhouette of smooth:$patches along $direction (surfbench --silhouette / OCCT Contap_Contour):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians surfbench occt
echo "  surfbench: $(sed -n 's/^count curves //p' "$tmp/a_out") curves"
print_stage_medians "$tmp/stages_a" 10
echo "  occt: $(sed -n 's/^count lines //p' "$tmp/b_out") lines, $(sed -n 's/^count points //p' "$tmp/b_out") points"
print_stage_medians "$tmp/stages_b" 10
