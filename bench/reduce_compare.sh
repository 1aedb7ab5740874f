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
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairs=5 fraction=0.1
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --fraction) fraction=$2; shift 2 ;;
    *) echo "reduce_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: bench/reduce_compare.sh [--pairs N] [--fraction F] MODEL.stl..." >&2; exit 2; }

missing=()
command -v OpenMesh-commandlineDecimater >/dev/null || missing+=(libopenmesh-apps)
command -v /usr/bin/time >/dev/null || missing+=(time)
[[ ${#missing[@]} -eq 0 ]] || "$root/scripts/deps.sh" "${missing[@]}"

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
if [[ ! -x $meshbench ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
  ninja -C "$root/build" meshbench >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
# timed TIMES OUT CMD...: runs CMD with its stdout to OUT and appends "wall peak_kb" to TIMES
timed() {
  local times=$1 out=$2; shift 2
  /usr/bin/time -f '%e %M' -o "$tmp/t" "$@" >"$out" 2>"$tmp/err" || {
    echo "reduce_compare.sh: failed: $*" >&2; tail -3 "$tmp/err" >&2; exit 1; }
  cat "$tmp/t" >>"$times"
}
count_of() { awk -v n="$2" '$1=="count" && $2==n {print $3}' "$1"; }

echo "pairs: $pairs after one warm-up pair; down to $fraction; ratios are meshbench / OpenMesh, medians of the pairs"
for model in "$@"; do
  mb=("$meshbench" --reduce "$fraction" "$model")
  om=(OpenMesh-commandlineDecimater -M EL -n "$fraction" -i "$model" -o "$tmp/openmesh.stl")
  : >"$tmp/A"; : >"$tmp/B"
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then
      timed "$tmp/B" /dev/null "${om[@]}"; timed "$tmp/A" "$tmp/a" "${mb[@]}"
    else
      timed "$tmp/A" "$tmp/a" "${mb[@]}"; timed "$tmp/B" /dev/null "${om[@]}"
    fi
  done
  tail -n +2 "$tmp/A" >"$tmp/AA"; tail -n +2 "$tmp/B" >"$tmp/BB"
  aw=$(cut -d' ' -f1 "$tmp/AA" | median); bw=$(cut -d' ' -f1 "$tmp/BB" | median)
  am=$(cut -d' ' -f2 "$tmp/AA" | median); bm=$(cut -d' ' -f2 "$tmp/BB" | median)
  rw=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($3 > 0 ? $1/$3 : 0)}' | median)
  rm=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($4 > 0 ? $2/$4 : 0)}' | median)
  "$meshbench" --until match "$tmp/openmesh.stl" >"$tmp/o"
  echo "model $model"
  printf '  %-12s meshbench %8.3f s   OpenMesh %8.3f s   ratio %.2f\n' "wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshbench %8.1f MB  OpenMesh %8.1f MB  ratio %.2f\n' "peak" \
    "$(awk -v k="$am" 'BEGIN{print k/1024}')" "$(awk -v k="$bm" 'BEGIN{print k/1024}')" "$rm"
  printf '  %-12s meshbench %s of %s (open edges %s)   OpenMesh %s (open edges %s)\n' "triangles" \
    "$(count_of "$tmp/a" reduced_triangles)" "$(count_of "$tmp/a" triangles)" "$(count_of "$tmp/a" open_edges)" \
    "$(count_of "$tmp/o" triangles)" "$(count_of "$tmp/o" open_edges)"
  printf '  %-12s %s\n' "stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/a")"
done
