#!/usr/bin/env bash
# texture_compare.sh [--pairs N] [--fraction F] MODEL...
#
# `meshbench --texture F MODEL` (default F 0.5: the model opened as File >
# Open opens it and every triangle taken through the texturing cycle) against
# `admesh -e MODEL`, each as a whole process, in pairs that alternate which
# goes first (one warm-up pair, then N pairs, default 5). Prints the medians
# of wall time and peak memory and of the pair-by-pair ratios (meshbench /
# admesh), and the median of meshbench's texture_split stage. Environment:
# MESHBENCH (default build/bench/meshbench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
fraction=0.5
option() { [[ $1 == --fraction ]] && fraction=$2; }
pairs_args "[--pairs N] [--fraction F] MODEL..." "$@"
need_peers admesh:admesh
meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench

for model in "${models[@]}"; do
  rm -f "$tmp/A" "$tmp/B" "$tmp/stages"
  run_mb() {
    timed "$tmp/A" "$tmp/a" "$meshbench" --texture "$fraction" "$model"
    awk '$1 == "stage" && $2 == "texture_split" {print $3}' "$tmp/a" >>"$tmp/stages"
  }
  run_ad() { timed "$tmp/B" /dev/null admesh -e "$model"; }
  alternate run_mb run_ad
  pair_medians "$tmp/A" "$tmp/B"
  echo "$model"
  print_pair_medians meshbench admesh
  printf '  %-10s %.3f\n' "texture_split s" "$(without_warmup "$tmp/stages" | median)"
done
