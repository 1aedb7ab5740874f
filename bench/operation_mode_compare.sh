#!/usr/bin/env bash
# operation_mode_compare.sh [--pairs N] [--mode M] MODEL...
#
# The operation mode after opening against ADMesh, whole processes:
#   openbench --operation-mode M MODEL   (File > Open, then every group
#     verified as the mode switch does, questions answered No; M default 1)
#   admesh MODEL                          (ADMesh's read, checks, fixes and
#     statistics, no output file)
# in pairs that alternate which goes first (one warm-up pair, then N pairs,
# default 5). Prints both medians of wall seconds and peak memory and the
# medians of the pair-by-pair ratios (openbench / admesh), and openbench's
# stages. Environment: OPENBENCH (default build/bench/openbench), built in
# Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
mode=1
option() {
  [[ $1 == --mode && $2 =~ ^[123]$ ]] || return 1
  mode=$2
}
pairs_args "[--pairs N] [--mode 1|2|3] MODEL..." "$@"
need_peers admesh:admesh
bench=${OPENBENCH:-$root/build/bench/openbench}
release_build "$bench" openbench

run_openbench() {
  timed "$tmp/openbench" "$tmp/out" "$bench" --operation-mode "$mode" "$model"
  cp "$tmp/out" "$tmp/openbench.last"
}
run_admesh() { timed "$tmp/admesh" "$tmp/admesh.out" admesh "$model"; }

echo "pairs: $pairs after one warm-up pair; ratios are openbench / admesh, medians of the pairs"
for model in "${models[@]}"; do
  rm -f "$tmp/openbench" "$tmp/admesh"
  alternate run_openbench run_admesh
  pair_medians "$tmp/openbench" "$tmp/admesh"
  echo "model $model (operation mode $mode)"
  print_pair_medians openbench admesh
  printf '  %-10s %s\n' "stages" "$(awk '$1=="stage"{printf "%s %.3f  ", $2, $3}' "$tmp/openbench.last")"
  printf '  %-10s %s\n' "counts" "$(awk '$1=="count"{printf "%s %s  ", $2, $3}' "$tmp/openbench.last")"
done
