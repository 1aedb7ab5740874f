#!/usr/bin/env bash
# fillet_compare.sh [--pairs N] [--radius R] [--driver rolling-ball|blend|vrb|curve-blend] PATCHES
#
# `surfbench --rolling-ball smooth:P xwall:X:P R` (P = PATCHES, X = P / 2 +
# 0.5: the intersection, the ball's march and the fit of its strip), or with
# `--driver blend` `surfbench --blend` (the blend driver: blow-up, march,
# bump check and blend surface), or with `--driver vrb` `surfbench --vrb`
# (R is then R1,R2: the variable-radius driver; OCCT's Add(R1, R2, edge) law
# differs from ours, so the pair is timed without the check), or with
# `--driver curve-blend` `surfbench --curve-blend floor:P xwall:0:P` between
# the lines x = 1 on the floor and z = 1 on the wall (the centre curve and
# its sections: a fillet of radius 1, R not read), against
# `occt_fillet_peer`, OCCT's fillet of the same corner (the nets of
# `surfbench --write-net`). First the check: the strip of smooth:20 and
# xwall:10.5:20 at radius 0.5, sampled 5 x 5 a cell, within 1e-3 of OCCT's
# fillet faces (curve-blend: the blend of floor:4 and xwall:0:4 within 1e-3
# of OCCT's fillet of radius 1). Then both on PATCHES as whole processes in
# pairs that alternate which goes first (one warm-up pair, then N pairs, default 5): the
# medians of wall time and peak memory and of the pair-by-pair ratios (ours /
# OCCT), and the stage medians.
# Needs the OCCT headers (libocct-modeling-algorithms-dev).
# Environment: SURFBENCH (default build/bench/surfbench, built in Release
# when missing), PEER_DIR (default build/bench-peers), CHECK_ONLY=1 (the
# check alone).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
radius=0.5
driver=rolling-ball
option() {
  case $1 in
    --radius) radius=$2 ;;
    --driver) [[ $2 == rolling-ball || $2 == blend || $2 == vrb || $2 == curve-blend ]] || return 1; driver=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args_one "[--pairs N] [--radius R] PATCHES" "$@"
patches=$model
need_peers g++:g++

surfbench=${SURFBENCH:-$root/build/bench/surfbench}
release_build "$surfbench" surfbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_fillet_peer TKFillet TKBool TKBO TKTopAlgo TKShHealing TKBRep TKGeomAlgo \
  TKGeomBase TKG3d TKG2d TKMath TKernel)

# The check of the curve blend: the corner of floor:4 and xwall:0:4.
curve_lines() { echo "0.5,0,0.5,$1 0,0.6,$1,0.6"; }
oracle() {
  awk '$1 == "count" && $2 == "checked" { n = $3 } $1 == "value" && $2 == "max_distance" { d = $3 }
    END { printf "oracle: %d strip samples, farthest %.2e from OCCT'"'"'s fillet\n", n, d
          exit n < 25 || d == "" || d > 1e-3 }' "$1"
}
if [[ $driver == curve-blend ]]; then
"$surfbench" --write-net "$tmp/f4.net" floor:4
"$surfbench" --write-net "$tmp/w4.net" xwall:0:4
# shellcheck disable=SC2046
"$surfbench" --curve-blend floor:4 xwall:0:4 $(curve_lines 4) --samples 5 >"$tmp/ours4"
sed -n 's/^sample //p' "$tmp/ours4" >"$tmp/ours4.pts"
"$peer" "$tmp/f4.net" "$tmp/w4.net" 0 1 --check "$tmp/ours4.pts" >"$tmp/occt4"
oracle "$tmp/occt4"
fi
# The check on the 20 x 20 grid (not for the variable radius).
if [[ $driver != vrb && $driver != curve-blend ]]; then
"$surfbench" --write-net "$tmp/f20.net" smooth:20
"$surfbench" --write-net "$tmp/w20.net" xwall:10.5:20
"$surfbench" "--$driver" smooth:20 xwall:10.5:20 0.5 --samples 5 >"$tmp/ours20"
sed -n 's/^sample //p' "$tmp/ours20" >"$tmp/ours20.pts"
"$peer" "$tmp/f20.net" "$tmp/w20.net" 10.5 0.5 --check "$tmp/ours20.pts" >"$tmp/occt20"
oracle "$tmp/occt20"
fi
[[ ${CHECK_ONLY:-0} == 1 ]] && exit 0

if [[ $driver == curve-blend ]]; then
  x=0; radius=1; floor="floor:$patches"; wall="xwall:0:$patches"
  # shellcheck disable=SC2206
  args=($(curve_lines "$patches"))
else
  x=$(awk -v p="$patches" 'BEGIN { print p / 2 + 0.5 }'); floor="smooth:$patches"; wall="xwall:$x:$patches"
  args=("$radius")
fi
"$surfbench" --write-net "$tmp/f.net" "$floor"
"$surfbench" --write-net "$tmp/w.net" "$wall"
: >"$tmp/stages_a"; : >"$tmp/stages_b"
ours() { timed "$tmp/A" "$tmp/a_out" "$surfbench" "--$driver" "$floor" "$wall" "${args[@]}"; \
         sed -n 's/^stage \(intersect\|march\|fit\|blend\|bump_check\|vrb\|curve_blend\) /\1 /p' "$tmp/a_out" >>"$tmp/stages_a"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/f.net" "$tmp/w.net" "$x" "$radius"; \
           sed -n 's/^stage \(build\|fillet\) /\1 /p' "$tmp/b_out" >>"$tmp/stages_b"; }
alternate ours theirs
grep -qx 'count result 0' "$tmp/a_out"
echo "rolling ball of radius $radius between $floor and $wall (surfbench --$driver / OCCT BRepFilletAPI_MakeFillet):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians surfbench occt
if [[ $driver == curve-blend ]]; then
  echo "  surfbench: $(sed -n 's/^count patches //p' "$tmp/a_out") patches"
elif [[ $driver == vrb ]]; then
  echo "  surfbench: $(grep -c '^contact_a' "$tmp/a_out") contact points, $(sed -n 's/^count patches //p' "$tmp/a_out") patches"
elif [[ $driver == blend ]]; then
  echo "  surfbench: $(sed -n 's/^count contact_points //p' "$tmp/a_out") contact points, $(sed -n 's/^count patches //p' "$tmp/a_out") patches"
else
  echo "  surfbench: $(sed -n 's/^count positions //p' "$tmp/a_out") positions, $(sed -n 's/^count cells //p' "$tmp/a_out") cells"
fi
print_stage_medians "$tmp/stages_a" 10
echo "  occt: $(sed -n 's/^count faces //p' "$tmp/b_out") faces, fillet area $(sed -n 's/^value fillet_area //p' "$tmp/b_out")"
print_stage_medians "$tmp/stages_b" 10
