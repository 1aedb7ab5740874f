#!/usr/bin/env bash
# volume_compare.sh [--pairs N] [--volume V] MODEL.stl...
#
# Whole-process comparison of Scale > Volume (meshbench opening the model as
# File > Open does and scaling it to the volume, the dialog answered) with
# ADMesh scaling the same model by the factor that gives that volume, in
# paired runs that alternate which program goes first (one warm-up pair, then
# N pairs, default 5):
#   meshbench --transform volume:V MODEL
#   admesh -e --scale=F MODEL      (F = (V / the volume ADMesh reports)^(1/3))
# V defaults to 1e6. It prints both medians of wall seconds and peak memory
# (/usr/bin/time), the medians of the pair-by-pair ratios (meshbench /
# admesh) and the volume each reaches. The usual model is the 1M sphere of
# ../shared/data/make-big.sh. Environment: MESHBENCH (default
# build/bench/meshbench), built in Release when missing.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
volume=1e6
option() {
  case $1 in
    --volume) volume=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args "[--pairs N] [--volume V] MODEL.stl..." "$@"
need_peers admesh:admesh

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench

admesh_volume() { admesh -e "$@" | awk '{for (i = 1; i < NF; ++i) if ($i == "Volume") print $(i + 2)}'; }

echo "pairs: $pairs after one warm-up pair; ratios are meshbench / admesh, medians of the pairs"
for model in "${models[@]}"; do
  v0=$(admesh_volume "$model")
  factor=$(awk -v v="$volume" -v v0="$v0" 'BEGIN { printf "%.17g", exp(log(v / v0) / 3) }')
  mb=("$meshbench" --transform "volume:$volume" "$model")
  ad=(admesh -e "--scale=$factor" "$model")
  : >"$tmp/A"; : >"$tmp/B"
  run_mb() { timed "$tmp/A" "$tmp/mb.out" "${mb[@]}"; }
  run_ad() { timed "$tmp/B" "$tmp/ad.out" "${ad[@]}"; }
  alternate run_mb run_ad
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model (volume $v0 to $volume, ADMesh factor $factor)"
  print_pair_medians meshbench admesh
  printf '  %-10s meshbench %s   admesh %s\n' "volume" \
    "$(awk '$1=="value" && $2=="volume_after" {print $3}' "$tmp/mb.out")" \
    "$(awk '{for (i = 1; i < NF; ++i) if ($i == "Volume") print $(i + 2)}' "$tmp/ad.out")"
done
