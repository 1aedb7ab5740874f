#!/usr/bin/env bash
# undo_compare.sh [--pairs N] [--peer save|admesh] MODEL...
#
# --peer save (the default): RecordStep + Undo + Redo of a model against
# saving it natively, each as a whole undobench process (`--mode history` and
# `--mode save`, both opening the model first). Prints the medians of wall
# time and peak memory, of the in-process work after the open, and the medians
# of the pair-by-pair ratios (history / save).
# --peer admesh: `meshbench --until undo MODEL` (File > Open, then one undo
# snapshot taken and restored) against `admesh -b OUT MODEL` (ADMesh's read,
# full repair and binary write). Prints the medians of wall time and peak
# memory of the whole processes with the medians of their pair-by-pair ratios
# (meshbench / admesh), and meshbench's undo stage alone against admesh's
# whole run (median of the ratios undo stage / admesh wall).
# Both run in pairs that alternate which goes first (one warm-up pair, then N
# pairs, default 5). Environment: UNDOBENCH (default build/bench/undobench),
# MESHBENCH (default build/bench/meshbench), built in Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
peer=save
option() {
  [[ $1 == --peer && ($2 == save || $2 == admesh) ]] || return 1
  peer=$2
}
pairs_args "[--pairs N] [--peer save|admesh] MODEL..." "$@"

# run_timed NAME CMD...: one whole process; appends "wall peak_kb" to $tmp/NAME
# and keeps its output in $tmp/NAME.last
run_timed() {
  local name=$1; shift
  timed "$tmp/$name" "$tmp/out" "$@"
  cp "$tmp/out" "$tmp/$name.last"
}

compare_admesh() {
  need_peers admesh:admesh
  local bench=${MESHBENCH:-$root/build/bench/meshbench}
  release_build "$bench" meshbench
  run_meshbench() {
    run_timed meshbench "$bench" --until undo "$model"
    awk '$1=="stage" && $2=="undo" {print $3}' "$tmp/meshbench.last" >>"$tmp/stage"
  }
  run_admesh() { run_timed admesh admesh -b "$tmp/admesh.stl" "$model"; }
  echo "pairs: $pairs after one warm-up pair; ratios are meshbench / admesh, medians of the pairs"
  for model in "${models[@]}"; do
    rm -f "$tmp/meshbench" "$tmp/admesh" "$tmp/stage"
    alternate run_meshbench run_admesh
    pair_medians "$tmp/meshbench" "$tmp/admesh"
    echo "model $model"
    printf '  %-24s meshbench %8.3f s   admesh -b %8.3f s   ratio %.2f\n' "whole wall" "$aw" "$bw" "$rw"
    printf '  %-24s meshbench %8.1f MB  admesh -b %8.1f MB  ratio %.2f\n' "whole peak" \
      "$(kb_to_mb "$am")" "$(kb_to_mb "$bm")" "$rm"
    # The stage's seconds against admesh's wall, pair by pair.
    without_warmup "$tmp/stage" >"$tmp/ST"
    without_warmup "$tmp/admesh" >"$tmp/AD"
    printf '  %-24s meshbench %8.3f s   admesh -b %8.3f s   ratio %.2f\n' "undo stage / admesh" \
      "$(col_median "$tmp/ST" 1)" "$bw" "$(ratio_median "$tmp/ST" "$tmp/AD" 1)"
    printf '  %-24s %s\n' "meshbench stages" \
      "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3} $1=="count" && $2=="undo_bytes"{printf "undo_bytes %s", $3}' "$tmp/meshbench.last")"
  done
}

compare_save() {
  need_peers
  local bench=${UNDOBENCH:-$root/build/bench/undobench}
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
}

if [[ $peer == admesh ]]; then compare_admesh; else compare_save; fi
