#!/usr/bin/env bash
# undo_compare.sh [--pairs N] MODEL...
#
# RecordStep + Undo + Redo of a model against saving it natively, each as a
# whole undobench process (`--mode history` and `--mode save`, both opening
# the model first), in pairs that alternate which goes first (one warm-up
# pair, then N pairs, default 5). Prints the medians of wall time and peak
# memory, of the in-process work after the open, and the medians of the
# pair-by-pair ratios (history / save). Environment: UNDOBENCH (default
# build/bench/undobench, built in Release when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairs=5
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    *) echo "undo_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: bench/undo_compare.sh [--pairs N] MODEL..." >&2; exit 2; }
command -v /usr/bin/time >/dev/null || "$root/scripts/deps.sh" time

bench=${UNDOBENCH:-$root/build/bench/undobench}
if [[ ! -x $bench ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
  ninja -C "$root/build" undobench >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run MODE FILE: one whole process; appends "wall peak_kb work" to $tmp/MODE
run() {
  /usr/bin/time -f '%e %M' -o "$tmp/t" "$bench" --mode "$1" "$2" >"$tmp/out" 2>"$tmp/err" ||
    { cat "$tmp/err" >&2; echo "undo_compare.sh: failed: $1 $2" >&2; exit 1; }
  echo "$(cat "$tmp/t") $(awk '$1=="stage" && $2=="work" {print $3}' "$tmp/out")" >>"$tmp/$1"
  cp "$tmp/out" "$tmp/$1.last"
}
median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

echo "pairs: $pairs after one warm-up pair; ratios are history / save, medians of the pairs"
for model in "$@"; do
  rm -f "$tmp/history" "$tmp/save"
  for ((i = 0; i <= pairs; ++i)); do
    if ((i % 2)); then run save "$model"; run history "$model"; else run history "$model"; run save "$model"; fi
  done
  tail -n +2 "$tmp/history" >"$tmp/H"; tail -n +2 "$tmp/save" >"$tmp/S"
  echo "model $model"
  for col in 1 2 3; do
    name=$(case $col in 1) echo "wall s" ;; 2) echo "peak MB" ;; 3) echo "work s (after open)" ;; esac)
    h=$(cut -d' ' -f$col "$tmp/H" | median); s=$(cut -d' ' -f$col "$tmp/S" | median)
    r=$(paste -d' ' "$tmp/H" "$tmp/S" | awk -v c=$col '{print ($(c+3) > 0 ? $c/$(c+3) : 0)}' | median)
    if [[ $col -eq 2 ]]; then h=$(awk -v k="$h" 'BEGIN{print k/1024}'); s=$(awk -v k="$s" 'BEGIN{print k/1024}'); fi
    printf '  %-22s history %9.3f   save %9.3f   ratio %.2f\n' "$name" "$h" "$s" "$r"
  done
  printf '  %-22s %s\n' "history stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/history.last")"
  printf '  %-22s %s\n' "save stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/save.last")"
done
