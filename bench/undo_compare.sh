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
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL..." "$@"
need_peers

bench=${UNDOBENCH:-$root/build/bench/undobench}
release_build "$bench" undobench

# run MODE: one whole process on $model; appends "wall peak_kb work" to $tmp/MODE
run() {
  : >"$tmp/wall_peak"
  timed "$tmp/wall_peak" "$tmp/out" "$bench" --mode "$1" "$model"
  echo "$(cat "$tmp/wall_peak") $(awk '$1=="stage" && $2=="work" {print $3}' "$tmp/out")" >>"$tmp/$1"
  cp "$tmp/out" "$tmp/$1.last"
}
run_history() { run history; }
run_save() { run save; }

echo "pairs: $pairs after one warm-up pair; ratios are history / save, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/history" "$tmp/save"
  alternate run_history run_save
  without_warmup "$tmp/history" >"$tmp/H"; without_warmup "$tmp/save" >"$tmp/S"
  echo "model $model"
  for col in 1 2 3; do
    name=$(case $col in 1) echo "wall s" ;; 2) echo "peak MB" ;; 3) echo "work s (after open)" ;; esac)
    h=$(col_median "$tmp/H" $col); s=$(col_median "$tmp/S" $col)
    r=$(ratio_median "$tmp/H" "$tmp/S" $col)
    if [[ $col -eq 2 ]]; then h=$(kb_to_mb "$h"); s=$(kb_to_mb "$s"); fi
    printf '  %-22s history %9.3f   save %9.3f   ratio %.2f\n' "$name" "$h" "$s" "$r"
  done
  printf '  %-22s %s\n' "history stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/history.last")"
  printf '  %-22s %s\n' "save stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/save.last")"
done
