#!/usr/bin/env bash
# clip_compare.sh [--pairs N] [--levels N] MODEL.stl...
#
# Whole-process comparison of the clip curves of clipbench with Slic3r's SVG
# export at the same layers: N levels (default 200) over the model's height,
# Slic3r at a layer height of 1/N of it, in paired runs that alternate which
# program goes first (one warm-up pair, then --pairs, default 5):
#   clipbench --axis z --levels N MODEL
#   slic3r --export-svg --layer-height H --first-layer-height H MODEL -o OUT.svg
# It prints both medians of wall seconds and peak memory (/usr/bin/time), the
# median of the pair-by-pair ratios (clipbench / slic3r), the median time of
# one level of clipbench's sections stage, the layers each wrote and, for a
# sphere, how far the section lengths lie from 2 pi sqrt(r^2 - z^2) away from
# the poles (clip_lengths_check.sh). The usual model is the 1M sphere of
# ../shared/data/make-big.sh. Environment: CLIPBENCH (default
# build/bench/clipbench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
levels=200
option() { case $1 in --levels) levels=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--levels N] MODEL.stl..." "$@"
need_peers slic3r:slic3r

clipbench=${CLIPBENCH:-$root/build/bench/clipbench}
release_build "$clipbench" clipbench

echo "pairs: $pairs after one warm-up pair; ratios are clipbench / slic3r, medians of the pairs"
for model in "${models[@]}"; do
  "$clipbench" --axis z --levels "$levels" --lengths "$model" >"$tmp/lengths"
  lo=$(awk '/^value extent_min / {print $3}' "$tmp/lengths")
  hi=$(awk '/^value extent_max / {print $3}' "$tmp/lengths")
  layer=$(awk -v a="$lo" -v b="$hi" -v n="$levels" 'BEGIN {printf "%.6f", (b - a) / n}')
  cb=("$clipbench" --axis z --levels "$levels" "$model")
  sl=(slic3r --export-svg --layer-height "$layer" --first-layer-height "$layer" "$model" -o "$tmp/out.svg")
  : >"$tmp/A"; : >"$tmp/B"; : >"$tmp/S"
  run_cb() { timed "$tmp/A" "$tmp/cb.out" "${cb[@]}"; awk '/^stage sections / {print $3}' "$tmp/cb.out" >>"$tmp/S"; }
  run_sl() { timed "$tmp/B" /dev/null "${sl[@]}"; }
  alternate run_cb run_sl
  pair_medians "$tmp/A" "$tmp/B"
  level_ms=$(without_warmup "$tmp/S" | median | awk -v n="$levels" '{printf "%.3f", $1 * 1000 / n}')
  svg_layers=$(grep -c '<g id="layer' "$tmp/out.svg" || true)
  echo "model $model ($levels levels, layer $layer)"
  printf '  %-12s clipbench %8.3f s   slic3r %8.3f s   ratio %.3f\n' "wall" "$aw" "$bw" "$rw"
  printf '  %-12s clipbench %8.1f MB  slic3r %8.1f MB  ratio %.2f\n' "peak" \
    "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
  printf '  %-12s clipbench %s ms\n' "one level" "$level_ms"
  printf '  %-12s clipbench %s   slic3r %s\n' "layers" \
    "$(awk '/^count levels / {print $3}' "$tmp/cb.out")" "$svg_layers"
  printf '  %-12s %s\n' "segments" "$(awk '/^count segments / {print $3}' "$tmp/cb.out")"
  printf '  %-12s ' "lengths"; sh "$(dirname "$0")/clip_lengths_check.sh" <"$tmp/lengths" || true
done
