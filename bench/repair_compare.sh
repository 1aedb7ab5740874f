#!/usr/bin/env bash
# repair_compare.sh [--pairs N] MODEL.stl...
#
# Whole-process comparison of the meshmend program's Auto Repair run with
# ADMesh's full repair, both writing binary STL, in paired runs that alternate
# which program goes first (one warm-up pair, then N pairs, default 5):
#   meshmend -f MODEL -o OUT -I0 -g S -G 0.0 -b 0.01 -u1 -m T
#     (S the model's largest side, T = S / 1e6 and at least 1e-5, as Auto
#     Repair passes them)
#   admesh -b OUT MODEL
# It prints both medians of wall seconds and peak memory (/usr/bin/time) and
# the median of the pair-by-pair ratios (meshmend / admesh), and each program's
# open edges left as `meshbench --until chains` counts them on its output.
# The usual model is the 1M sphere of ../shared/data/make-big.sh with a band
# of facets removed (bench/remove_band.py). Environment: MESHMEND (default
# build/program/meshmend) and MESHBENCH (default build/bench/meshbench), built
# in Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
need_peers admesh:admesh

meshmend=${MESHMEND:-$root/build/program/meshmend}
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshmend" meshmend "$meshbench" meshbench

# Largest side of a binary STL model's box.
model_size() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
n = struct.unpack_from("<I", d, 80)[0]
lo, hi = [1e30] * 3, [-1e30] * 3
for i in range(n):
    v = struct.unpack_from("<9f", d, 84 + 50 * i + 12)
    for k in range(9):
        lo[k % 3] = min(lo[k % 3], v[k]); hi[k % 3] = max(hi[k % 3], v[k])
print("%f" % max(hi[k] - lo[k] for k in range(3)))
PY
}
open_edges() { "$meshbench" --until chains "$1" | awk '$1=="count" && $2=="open_edges" {print $3}'; }

echo "pairs: $pairs after one warm-up pair; ratios are meshmend / admesh, medians of the pairs"
for model in "${models[@]}"; do
  size=$(model_size "$model")
  tol=$(awk -v s="$size" 'BEGIN { t = s / 1e6; if (!(t > 1e-5)) t = 1e-5; printf "%f", t }')
  mm=("$meshmend" -f "$model" -o "$tmp/meshmend.stl" -I0 -g "$size" -G 0.0 -b 0.01 -u1 -m "$tol")
  ad=(admesh -b "$tmp/admesh.stl" "$model")
  : >"$tmp/A"; : >"$tmp/B"
  run_mm() { timed "$tmp/A" /dev/null "${mm[@]}"; }
  run_ad() { timed "$tmp/B" /dev/null "${ad[@]}"; }
  alternate run_mm run_ad
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model (size $size, tolerance $tol)"
  printf '  %-12s meshmend %8.3f s   admesh -b %8.3f s   ratio %.2f\n' "repair wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshmend %8.1f MB  admesh -b %8.1f MB  ratio %.2f\n' "repair peak" \
    "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
  printf '  %-12s meshmend %s   admesh -b %s\n' "open edges" "$(open_edges "$tmp/meshmend.stl")" \
    "$(open_edges "$tmp/admesh.stl")"
done
