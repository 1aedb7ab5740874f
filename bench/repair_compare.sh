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
# build/tools/meshmend) and MESHBENCH (default build/bench/meshbench), built
# in Release when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairs=5
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    *) echo "repair_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: bench/repair_compare.sh [--pairs N] MODEL.stl..." >&2; exit 2; }

missing=()
command -v admesh >/dev/null || missing+=(admesh)
command -v /usr/bin/time >/dev/null || missing+=(time)
[[ ${#missing[@]} -eq 0 ]] || "$root/scripts/deps.sh" "${missing[@]}"

meshmend=${MESHMEND:-$root/build/tools/meshmend}
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
if [[ ! -x $meshmend || ! -x $meshbench ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
  ninja -C "$root/build" meshmend meshbench >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
# timed TIMES CMD...: runs CMD and appends "wall peak_kb" to TIMES
timed() {
  local times=$1; shift
  /usr/bin/time -f '%e %M' -o "$tmp/t" "$@" >/dev/null 2>"$tmp/err" || {
    echo "repair_compare.sh: failed: $*" >&2; tail -3 "$tmp/err" >&2; exit 1; }
  cat "$tmp/t" >>"$times"
}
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
for model in "$@"; do
  size=$(model_size "$model")
  tol=$(awk -v s="$size" 'BEGIN { t = s / 1e6; if (!(t > 1e-5)) t = 1e-5; printf "%f", t }')
  mm=("$meshmend" -f "$model" -o "$tmp/meshmend.stl" -I0 -g "$size" -G 0.0 -b 0.01 -u1 -m "$tol")
  ad=(admesh -b "$tmp/admesh.stl" "$model")
  : >"$tmp/A"; : >"$tmp/B"
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then
      timed "$tmp/B" "${ad[@]}"; timed "$tmp/A" "${mm[@]}"
    else
      timed "$tmp/A" "${mm[@]}"; timed "$tmp/B" "${ad[@]}"
    fi
  done
  tail -n +2 "$tmp/A" >"$tmp/AA"; tail -n +2 "$tmp/B" >"$tmp/BB"
  aw=$(cut -d' ' -f1 "$tmp/AA" | median); bw=$(cut -d' ' -f1 "$tmp/BB" | median)
  am=$(cut -d' ' -f2 "$tmp/AA" | median); bm=$(cut -d' ' -f2 "$tmp/BB" | median)
  rw=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($3 > 0 ? $1/$3 : 0)}' | median)
  rm=$(paste -d' ' "$tmp/AA" "$tmp/BB" | awk '{print ($4 > 0 ? $2/$4 : 0)}' | median)
  echo "model $model (size $size, tolerance $tol)"
  printf '  %-12s meshmend %8.3f s   admesh -b %8.3f s   ratio %.2f\n' "repair wall" "$aw" "$bw" "$rw"
  printf '  %-12s meshmend %8.1f MB  admesh -b %8.1f MB  ratio %.2f\n' "repair peak" \
    "$(awk -v k="$am" 'BEGIN{print k/1024}')" "$(awk -v k="$bm" 'BEGIN{print k/1024}')" "$rm"
  printf '  %-12s meshmend %s   admesh -b %s\n' "open edges" "$(open_edges "$tmp/meshmend.stl")" \
    "$(open_edges "$tmp/admesh.stl")"
done
