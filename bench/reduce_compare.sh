#!/usr/bin/env bash
# reduce_compare.sh [--pairs N] [--fraction F] MODEL.stl...
#
# Whole-process comparison of the edge-collapse reduction with OpenMesh's
# decimater driven by edge length, both down to F of the model (default 0.1),
# in paired runs that alternate which program goes first (one warm-up pair,
# then N pairs, default 5):
#   meshbench --reduce F MODEL          (read to reduce, nothing written)
#   OpenMesh-commandlineDecimater -M EL -n F -i MODEL -o OUT.stl
# It prints both medians of wall seconds and peak memory (/usr/bin/time), the
# median of the pair-by-pair ratios (meshbench / OpenMesh), and the triangles
# and open edges each leaves (OpenMesh's output counted by meshbench). The
# usual model is the 1M sphere of ../shared/data/make-big.sh. It installs
# libopenmesh-apps when missing, as scripts/deps.sh does. Environment:
# MESHBENCH (default build/bench/meshbench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
fraction=0.1
option() { case $1 in --fraction) fraction=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--fraction F] MODEL.stl..." "$@"
need_peers OpenMesh-commandlineDecimater:libopenmesh-apps

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench
count_of() { awk -v n="$2" '$1=="count" && $2==n {print $3}' "$1"; }

echo "pairs: $pairs after one warm-up pair; down to $fraction; ratios are meshbench / OpenMesh, medians of the pairs"
for model in "${models[@]}"; do
  mb=("$meshbench" --reduce "$fraction" "$model")
  om=(OpenMesh-commandlineDecimater -M EL -n "$fraction" -i "$model" -o "$tmp/openmesh.stl")
  : >"$tmp/A"; : >"$tmp/B"
  run_mb() { timed "$tmp/A" "$tmp/a" "${mb[@]}"; }
  run_om() { timed "$tmp/B" /dev/null "${om[@]}"; }
  alternate run_mb run_om
  pair_medians "$tmp/A" "$tmp/B"
  "$meshbench" --until match "$tmp/openmesh.stl" >"$tmp/o"
  echo "model $model"
  printf '  %-12s meshbench %8.3f s   OpenMesh %8.3f s   ratio %.2f\n' "wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshbench %8.1f MB  OpenMesh %8.1f MB  ratio %.2f\n' "peak" \
    "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
  printf '  %-12s meshbench %s of %s (open edges %s)   OpenMesh %s (open edges %s)\n' "triangles" \
    "$(count_of "$tmp/a" reduced_triangles)" "$(count_of "$tmp/a" triangles)" "$(count_of "$tmp/a" open_edges)" \
    "$(count_of "$tmp/o" triangles)" "$(count_of "$tmp/o" open_edges)"
  printf '  %-12s %s\n' "stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/a")"
done
