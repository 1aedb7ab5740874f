#!/usr/bin/env bash
# patchfit_compare.sh [--pairs N] [--curves C] [--points M] TOL
#
# Whole-process comparison of the surface fitter patchfit with OCCT's plate
# (bench/peers/occt_plate_peer: GeomPlate_BuildPlateSurface and
# GeomPlate_MakeApprox, FreeCAD's Filling settings) on C curves (default 12)
# of M points (default 2000) on the saddle z = (x^2 - y^2) / 10 over
# [-10, 10]^2 (bench/saddle_curves.py), in pairs that alternate which goes
# first (one warm-up pair, then N pairs, default 5):
#   patchfit -c CURVES.vda -o STEM -tol TOL ... (Fit to Curves' vector)
#   occt_plate_peer CURVES.txt TOL
# Prints the medians of wall seconds and peak memory, the medians of the
# pair-by-pair ratios (patchfit / OCCT), and each side's largest deviation of
# a curve point from its surface: patchfit's at the parameters it wrote
# (bench/patchfit_deviation.py), OCCT's by projection (occt_plate_peer
# --deviation, run once outside the timing).
# Needs the OCCT headers (libocct-modeling-algorithms-dev). Environment:
# PATCHFIT (default build/program/patchfit, built in Release when missing),
# PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
ncurves=12
npoints=2000
option() {
  case $1 in
    --curves) ncurves=$2 ;;
    --points) npoints=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args_one "[--pairs N] [--curves C] [--points M] TOL" "$@"
tol=$model
need_peers g++:g++ python3:python3

patchfit=${PATCHFIT:-$root/build/program/patchfit}
release_build "$patchfit" patchfit
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_plate_peer TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)

python3 "$root/bench/saddle_curves.py" vda "$ncurves" "$npoints" "$tmp/curves.vda"
python3 "$root/bench/saddle_curves.py" txt "$ncurves" "$npoints" "$tmp/curves.txt"
tol_text=$(LC_ALL=C printf '%f' "$tol")
ours=("$patchfit" -c "$tmp/curves.vda" -o "$tmp/fit" -tol "$tol_text" -rw 0.000000 -sc 1.000000
      -du 3 -dv 3 -s 0.100000 -out 0.100000 -sd 1.000000)
theirs=("$peer" "$tmp/curves.txt" "$tol")
: >"$tmp/A"; : >"$tmp/B"
run_ours() { timed "$tmp/A" /dev/null "${ours[@]}"; }
run_theirs() { timed "$tmp/B" "$tmp/peer.out" "${theirs[@]}"; }
alternate run_ours run_theirs
pair_medians "$tmp/A" "$tmp/B"

echo "pairs: $pairs after one warm-up pair; $ncurves saddle curves of $npoints points, tolerance $tol"
print_pair_medians patchfit "OCCT plate"
ours_dev=$(python3 "$root/bench/patchfit_deviation.py" "$tmp/curves.txt" "$tmp/fit0.vda" | awk '{print $3}')
theirs_dev=$("$peer" --deviation "$tmp/curves.txt" "$tol" | awk '$2 == "deviation" {print $3}')
ours_patches=$(awk -F'[/,]' '/SURF \// {print $2 * $3; exit}' "$tmp/fit0.vda")
theirs_patches=$(awk '$2 == "patches" {print $3}' "$tmp/peer.out")
printf '  %-10s patchfit %9s   OCCT plate %9s\n' "deviation" "$ours_dev" "$theirs_dev"
printf '  %-10s patchfit %9s   OCCT plate %9s\n' "patches" "$ours_patches" "$theirs_patches"
