#!/usr/bin/env bash
# surfop_compare.sh [--pairs N] [--patches N] [--levels B,T,S]
#
# `surfopbench --op slice:B,T,S` (File > Open of the VDA-FS file and the
# surface slice's core on its shell) on the cubic saddle of N x N patches
# (bench/saddle_vda.py, default 30) against `occt_section_peer FILE B T S`
# (one OCCT face a patch, one BRepAlgoAPI_Section per level), default levels
# -0.5 to 0.5 by 0.01 (101 levels). Whole processes in pairs that alternate
# which goes first (one warm-up pair, then N pairs, default 5): the medians
# of wall time and peak memory and of the pair-by-pair ratios (surfopbench /
# OCCT), the level, contour and edge counts.
# Needs the OCCT headers (libocct-modeling-algorithms-dev).
# Environment: SURFOPBENCH (default build/bench/surfopbench, built in Release
# when missing), PEER_DIR (default build/bench-peers).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
patches=30
levels=-0.5,0.5,0.01
option() {
  case $1 in
    --patches) patches=$2 ;; --levels) levels=$2 ;;
    *) return 1 ;;
  esac
}
# The saddle is the only model: it stands in for the model argument.
pairs_args "[--pairs N] [--patches N] [--levels B,T,S]" "$@" saddle
need_peers g++:g++ python3:python3
surfopbench=${SURFOPBENCH:-$root/build/bench/surfopbench}
release_build "$surfopbench" surfopbench
peer_dir=${PEER_DIR:-$root/build/bench-peers}
peer=$(occt_peer "$peer_dir" occt_section_peer TKBO TKTopAlgo TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath \
  TKernel)

python3 "$root/bench/saddle_vda.py" write "$patches" "$tmp/saddle.vda"
IFS=, read -r b t s <<<"$levels"
ours() { timed "$tmp/A" "$tmp/a_out" "$surfopbench" --op "slice:$b,$t,$s" "$tmp/saddle.vda"; }
theirs() { timed "$tmp/B" "$tmp/b_out" "$peer" "$tmp/saddle.vda" "$b" "$t" "$s"; }
alternate ours theirs
echo "saddle of $patches x $patches patches, levels $b to $t by $s (surfopbench slice / OCCT BRepAlgoAPI_Section):"
pair_medians "$tmp/A" "$tmp/B"
print_pair_medians surfopbench occt
echo "  surfopbench  levels $(sed -n 's/^count levels //p' "$tmp/a_out")" \
     "  contours $(sed -n 's/^count contours //p' "$tmp/a_out")" \
     "  open $(sed -n 's/^count open_contours //p' "$tmp/a_out")"
echo "  occt         levels $(sed -n 's/^count levels //p' "$tmp/b_out")" \
     "  edges $(sed -n 's/^count edges //p' "$tmp/b_out")"
