#!/usr/bin/env bash
# meshthin_compare.sh [--pairs N] [--deviation D] MODEL.stl...
#
# Whole-process comparison of the reducer program meshthin (edge collapse
# bounded by the deviation D, default 0.01) with OpenMesh's decimater driven
# by edge length, to the same size: meshthin runs first, and OpenMesh is
# asked for the vertex count of meshthin's result (a closed mesh of T
# triangles has T / 2 + 2 vertices). Both read the STL file and write theirs;
# runs go in pairs that alternate which program goes first (one warm-up pair,
# then N pairs, default 5):
#   meshthin -Fb -f MODEL -Ob -o OUT.stl -P -r D -q 4
#   OpenMesh-commandlineDecimater -M EL -n -V -i MODEL -o OUT.stl
# It prints both medians of wall seconds and peak memory (/usr/bin/time), the
# medians of the pair-by-pair ratios (meshthin / OpenMesh), and the triangles
# each leaves. The usual model is the 1M sphere of ../shared/data/make-big.sh.
# It installs libopenmesh-apps when missing, as scripts/deps.sh does.
# Environment: MESHTHIN (default build/program/meshthin, built in Release
# when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
deviation=0.01
option() { case $1 in --deviation) deviation=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--deviation D] MODEL.stl..." "$@"
need_peers OpenMesh-commandlineDecimater:libopenmesh-apps

meshthin=${MESHTHIN:-$root/build/program/meshthin}
release_build "$meshthin" meshthin

# Facets of an STL file, binary or text.
facets() {
  if is_binary_stl "$1"; then od -An -tu4 -j80 -N4 --endian=little "$1" | tr -d ' '
  else grep -c 'facet normal' "$1"; fi
}

echo "pairs: $pairs after one warm-up pair; deviation $deviation; ratios are meshthin / OpenMesh, medians of the pairs"
for model in "${models[@]}"; do
  mt=("$meshthin" -Fb -f "$model" -Ob -o "$tmp/meshthin.stl" -P -r "$deviation" -q 4)
  "${mt[@]}" 2>/dev/null
  kept=$(facets "$tmp/meshthin.stl")
  vertices=$((kept / 2 + 2))
  om=(OpenMesh-commandlineDecimater -M EL -n "-$vertices" -i "$model" -o "$tmp/openmesh.stl")
  : >"$tmp/A"; : >"$tmp/B"
  run_mt() { timed "$tmp/A" /dev/null "${mt[@]}"; }
  run_om() { timed "$tmp/B" /dev/null "${om[@]}"; }
  alternate run_mt run_om
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model ($(facets "$model") triangles)"
  print_pair_medians meshthin OpenMesh
  printf '  %-10s meshthin %s   OpenMesh %s\n' "triangles" "$kept" "$(facets "$tmp/openmesh.stl")"
done
