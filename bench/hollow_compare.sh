#!/usr/bin/env bash
# hollow_compare.sh TOOLBENCH FILE [PAIRS]
# Hollow with a 2 mm wall on a 0.25 mm grid (toolbench --op hollow 2 0.25,
# the program folder's module) against vdb_tool's level set of the same grid
# eroded by 8 voxels (2 mm) and meshed, both as whole processes, in
# alternation, PAIRS times (default 5). Prints each pair's seconds and peak
# MB, then the median of the pair-by-pair ratios (ours / vdb_tool) and the
# largest peak memory of each.
set -euo pipefail
bench=$1 file=$2 pairs=${3:-5}
command -v vdb_tool >/dev/null || { echo "install: apt-get install libopenvdb-tools" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>&1; cat "$work/t"; }
ratios=() ours_mb=0 peer_mb=0
for ((i = 1; i <= pairs; i++)); do
  read -r ts tm < <(run "$bench" --op hollow 2 0.25 "$file")
  read -r ps pm < <(run vdb_tool -read "$file" -mesh2ls voxel=0.25 -erode radius=8 -ls2mesh -write "$work/peer.ply")
  echo "pair $i ours ${ts}s $((tm / 1024))MB vdb_tool ${ps}s $((pm / 1024))MB"
  ratios+=("$(awk -v a="$ts" -v b="$ps" 'BEGIN {printf "%.4f", a / b}')")
  ((tm > ours_mb)) && ours_mb=$tm
  ((pm > peer_mb)) && peer_mb=$pm
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
echo "median_ratio $median"
echo "peak_mb ours $((ours_mb / 1024)) vdb_tool $((peer_mb / 1024))"
