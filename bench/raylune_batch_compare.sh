#!/usr/bin/env bash
# raylune_batch_compare.sh [--pairs N] [--size WxH] FILE
# A batch render of FILE: `raylune SCENE.sce` on the batch scene file that
# `renderbench --batch` writes (as the ray-trace window's batch writes it:
# the run's commands, "res", "com fil", "fil"), against POV-Ray alone on a
# mesh2 scene of the same triangles at the same size (the scene the render
# ran, kept by `renderbench --keep-scene`), both as whole processes in pairs
# that alternate which goes first (one warm-up pair, then N, default 5).
# Prints both sides' median wall seconds and peak MB and the medians of the
# pair-by-pair ratios, ours / povray. renderbench and raylune are built in
# Release into build/ when missing; POV-Ray comes from the PATH.
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
size=640x480
option() {
  case $1 in
    --size) size=$2 ;;
    *) return 1 ;;
  esac
}
pairs_args_one "[--pairs N] [--size WxH] FILE" "$@"
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "$script: bad size $size" >&2; exit 2; }
w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
povray=$(command -v povray) || { echo "$script: povray is not installed" >&2; exit 1; }
renderbench=$root/build/bench/renderbench raylune=$root/build/program/raylune
release_build "$renderbench" renderbench "$raylune" raylune
mkdir -p "$tmp/.povray/3.7"
printf '[File I/O Security]\nrestricted\n[Shellout Security]\nforbidden\n[Permitted Paths]\nread+write* = %s\n' \
  "$tmp" > "$tmp/.povray/3.7/povray.conf"
"$renderbench" --size "$size" --batch "$tmp/batch.sce" --keep-scene "$tmp/peer.pov" "$model" > /dev/null
grep -q '^fil ' "$tmp/batch.sce" || { echo "$script: no batch scene was written" >&2; exit 1; }
run_raylune() { timed "$tmp/ours" /dev/null "$raylune" "$tmp/batch.sce"; }
run_povray() {
  HOME=$tmp timed "$tmp/povray" /dev/null "$povray" -D +FN -V -GA +GF "+I$tmp/peer.pov" "+O$tmp/peer.png" \
    "+W$w" "+H$h" +A0.0784
}
alternate run_raylune run_povray
[[ -s $tmp/batch.tif ]] || { echo "$script: raylune wrote no image" >&2; exit 1; }
echo "$model at $size"
pair_medians "$tmp/ours" "$tmp/povray"
print_pair_medians raylune povray
