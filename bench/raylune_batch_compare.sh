#!/usr/bin/env bash
# raylune_batch_compare.sh [--pairs N] [--size WxH] [--bin DIR] [--tools DIR] FILE
# A batch render of FILE: `raylune SCENE.sce` on the batch scene file that
# `renderbench --batch` writes (as the ray-trace window's batch writes it:
# the run's commands, "res", "com fil", "fil"), against POV-Ray alone on a
# mesh2 scene of the same triangles at the same size (the scene the render
# ran, kept by `renderbench --keep-scene`), both as whole processes, in
# alternation (N pairs, default 5, after one warm-up pair). Prints each
# pair's seconds and ratio (ours / povray), the median of the ratios and each
# side's peak memory. renderbench comes from DIR (default build/bench),
# raylune from the program folder TOOLS (default build/program); POV-Ray from
# the PATH.
set -euo pipefail
pairs=5 size=640x480 bin=build/bench tools=build/program
while [ $# -gt 1 ]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--pairs N] [--size WxH] [--bin DIR] [--tools DIR] FILE" >&2; exit 2; }
file=$1
povray=$(command -v povray) || { echo "povray is not installed" >&2; exit 1; }
[ -x "$tools/raylune" ] || { echo "no $tools/raylune: build the raylune target in Release" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/.povray/3.7"
printf '[File I/O Security]\nrestricted\n[Shellout Security]\nforbidden\n[Permitted Paths]\nread+write* = %s\n' \
  "$work" > "$work/.povray/3.7/povray.conf"
w=${size%x*} h=${size#*x}
"$bin/renderbench" --size "$size" --batch "$work/batch.sce" --keep-scene "$work/peer.pov" "$file" > /dev/null
grep -q '^fil ' "$work/batch.sce" || { echo "no batch scene was written" >&2; exit 1; }
ours() {
  /usr/bin/time -f "%e %M" -o "$work/t" "$tools/raylune" "$work/batch.sce" > /dev/null
  cat "$work/t"
}
peer() {
  HOME=$work /usr/bin/time -f "%e %M" -o "$work/t" "$povray" -D +FN -V -GA +GF "+I$work/peer.pov" \
    "+O$work/peer.png" "+W$w" "+H$h" +A0.0784 2> /dev/null
  cat "$work/t"
}
ours > /dev/null
peer > /dev/null
[ -s "$work/batch.tif" ] || { echo "raylune wrote no image" >&2; exit 1; }
printf '%-5s %10s %10s %8s\n' pair ours_s povray_s ratio
ratios=() ours_mb=0 peer_mb=0
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then a=$(ours); b=$(peer); else b=$(peer); a=$(ours); fi
  r=$(awk -v x="${a% *}" -v y="${b% *}" 'BEGIN { printf "%.3f", x / y }')
  ratios+=("$r")
  ours_mb=$(awk -v m="$ours_mb" -v k="${a#* }" 'BEGIN { v = k / 1024; print (v > m ? v : m) }')
  peer_mb=$(awk -v m="$peer_mb" -v k="${b#* }" 'BEGIN { v = k / 1024; print (v > m ? v : m) }')
  printf '%-5s %10s %10s %8s\n' "$i" "${a% *}" "${b% *}" "$r"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
printf 'median_ratio %s\npeak_mb ours %.1f povray %.1f\n' "$median" "$ours_mb" "$peer_mb"
