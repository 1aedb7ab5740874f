#!/usr/bin/env bash
# slice_compare.sh [--pairs N] [--layer H] MODEL.stl...
#
# Whole-process comparison of the meshlayer slicer with Slic3r's SVG export at
# the same layer height (default 0.125), in paired runs that alternate which
# program goes first (one warm-up pair, then N pairs, default 5):
#   meshlayer -Fb -f MODEL -Oe -o OUT.cli -sz -c H -v 0.0001
#   slic3r --export-svg --layer-height H --first-layer-height H MODEL -o OUT.svg
# It prints both medians of wall seconds and peak memory (/usr/bin/time), the
# median of the pair-by-pair ratios (meshlayer / slic3r) and the layer counts
# each wrote. The usual model is the 1M sphere of ../shared/data/make-big.sh
# (800 layers at 0.125). Environment: MESHLAYER (default build/tools/meshlayer,
# built in Release when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairs=5
layer=0.125
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --layer) layer=$2; shift 2 ;;
    *) echo "slice_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: bench/slice_compare.sh [--pairs N] [--layer H] MODEL.stl..." >&2; exit 2; }

missing=()
command -v slic3r >/dev/null || missing+=(slic3r)
command -v /usr/bin/time >/dev/null || missing+=(time)
[[ ${#missing[@]} -eq 0 ]] || "$root/scripts/deps.sh" "${missing[@]}"

meshlayer=${MESHLAYER:-$root/build/tools/meshlayer}
if [[ ! -x $meshlayer ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
  ninja -C "$root/build" meshlayer >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
# timed TIMES CMD...: runs CMD and appends "wall peak_kb" to TIMES
timed() {
  local times=$1; shift
  /usr/bin/time -f '%e %M' -o "$tmp/t" "$@" >/dev/null 2>"$tmp/err" || {
    echo "slice_compare.sh: failed: $*" >&2; tail -3 "$tmp/err" >&2; exit 1; }
  cat "$tmp/t" >>"$times"
}

echo "pairs: $pairs after one warm-up pair; ratios are meshlayer / slic3r, medians of the pairs"
for model in "$@"; do
  ml=("$meshlayer" -Fb -f "$model" -Oe -o "$tmp/out.cli" -sz -c "$layer" -v 0.0001)
  sl=(slic3r --export-svg --layer-height "$layer" --first-layer-height "$layer" "$model" -o "$tmp/out.svg")
  : >"$tmp/A"; : >"$tmp/B"
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then
      timed "$tmp/B" "${sl[@]}"; timed "$tmp/A" "${ml[@]}"
    else
      timed "$tmp/A" "${ml[@]}"; timed "$tmp/B" "${sl[@]}"
    fi
  done
  tail -n +2 "$tmp/A" >"$tmp/AA"; tail -n +2 "$tmp/B" >"$tmp/BB"
  aw=$(cut -d' ' -f1 "$tmp/AA" | median); bw=$(cut -d' ' -f1 "$tmp/BB" | median)
  am=$(cut -d' ' -f2 "$tmp/AA" | median); bm=$(cut -d' ' -f2 "$tmp/BB" | median)
  rw=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($3 > 0 ? $1/$3 : 0)}' | median)
  rm=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($4 > 0 ? $2/$4 : 0)}' | median)
  cli_layers=$(grep -a -o '\$\$LAYERS/[0-9]*' "$tmp/out.cli" | head -1 | cut -d/ -f2)
  svg_layers=$(grep -c '<g id="layer' "$tmp/out.svg" || true)
  echo "model $model (layer $layer)"
  printf '  %-12s meshlayer %8.3f s   slic3r %8.3f s   ratio %.3f\n' "slice wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshlayer %8.1f MB  slic3r %8.1f MB  ratio %.2f\n' "slice peak" \
    "$(awk -v k="$am" 'BEGIN{print k/1024}')" "$(awk -v k="$bm" 'BEGIN{print k/1024}')" "$rm"
  printf '  %-12s meshlayer %s   slic3r %s\n' "layers" "$cli_layers" "$svg_layers"
done
