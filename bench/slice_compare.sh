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
# (800 layers at 0.125). Environment: MESHLAYER (default build/program/meshlayer,
# built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
layer=0.125
option() { case $1 in --layer) layer=$2 ;; *) return 1 ;; esac; }
pairs_args "[--pairs N] [--layer H] MODEL.stl..." "$@"
need_peers slic3r:slic3r

meshlayer=${MESHLAYER:-$root/build/program/meshlayer}
release_build "$meshlayer" meshlayer

echo "pairs: $pairs after one warm-up pair; ratios are meshlayer / slic3r, medians of the pairs"
for model in "${models[@]}"; do
  ml=("$meshlayer" -Fb -f "$model" -Oe -o "$tmp/out.cli" -sz -c "$layer" -v 0.0001)
  sl=(slic3r --export-svg --layer-height "$layer" --first-layer-height "$layer" "$model" -o "$tmp/out.svg")
  : >"$tmp/A"; : >"$tmp/B"
  run_ml() { timed "$tmp/A" /dev/null "${ml[@]}"; }
  run_sl() { timed "$tmp/B" /dev/null "${sl[@]}"; }
  alternate run_ml run_sl
  pair_medians "$tmp/A" "$tmp/B"
  cli_layers=$(grep -a -o '\$\$LAYERS/[0-9]*' "$tmp/out.cli" | head -1 | cut -d/ -f2)
  svg_layers=$(grep -c '<g id="layer' "$tmp/out.svg" || true)
  echo "model $model (layer $layer)"
  printf '  %-12s meshlayer %8.3f s   slic3r %8.3f s   ratio %.3f\n' "slice wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshlayer %8.1f MB  slic3r %8.1f MB  ratio %.2f\n' "slice peak" \
    "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
  printf '  %-12s meshlayer %s   slic3r %s\n' "layers" "$cli_layers" "$svg_layers"
done
