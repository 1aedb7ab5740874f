#!/usr/bin/env bash
# texture_orbit_compare.sh [--pairs N] [--frames N] [--size WxH] [--grid N]
#
# A textured model opened and turned: orbitbench --textures (texture images
# shown) opening a flat grid of N x N squares (default 708: 1,002,528
# triangles) textured once with a red and green checker, written as VRML
# (bench/texture_grid.py), then N frames of 10 pixel drags through the real
# view (default 100), against f3d opening the same grid as OBJ + MTL + PNG
# and playing the same moves from an interaction log. Both as whole processes
# on one Xvfb of the script's own (llvmpipe), in pairs that alternate which
# goes first (one warm-up pair, then N pairs, default 5). Prints the medians
# of wall time and peak memory and of the pair-by-pair ratios (orbitbench /
# f3d), and the medians of orbitbench's own stages.
# Environment: ORBITBENCH (default build/bench/orbitbench, built in Release
# when missing), F3D (default f3d, installed from Debian when missing),
# XVFB_DISPLAY (the Xvfb's display number, default the first free from 90).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
frames=100
size=1000x600
grid=708
option() {
  case $1 in
    --frames) frames=$2 ;;
    --size) size=$2 ;;
    --grid) grid=$2 ;;
    *) return 1 ;;
  esac
}
usage="[--pairs N] [--frames N] [--size WxH] [--grid N]"
pairs_args "$usage" "$@" -
[[ ${#models[@]} -eq 1 ]] || { echo "usage: bench/$script $usage" >&2; exit 2; }
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "$script: bad size $size" >&2; exit 2; }
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
need_peers Xvfb:xvfb
f3d=${F3D:-f3d}
command -v "$f3d" >/dev/null || { "$root/scripts/deps.sh" f3d; f3d=f3d; }
orbitbench=${ORBITBENCH:-$root/build/bench/orbitbench}
release_build "$orbitbench" orbitbench

python3 "$root/bench/texture_grid.py" "$grid" "$tmp/model"
echo "grid $grid x $grid: $((2 * grid * grid)) triangles"

own_xvfb "$width" "$height"

# The same drag for f3d.
f3d_moves "$tmp/moves.log" "$width" "$height" "$frames"

# Each run with a home of its own: the texture cache and settings start empty.
fresh_home() {
  rm -rf "$tmp/home"
  mkdir -p "$tmp/home"
}
run_orbit() {
  fresh_home
  HOME="$tmp/home" XDG_CACHE_HOME="$tmp/home/.cache" XDG_CONFIG_HOME="$tmp/home/.config" \
    timed "$tmp/ours" "$tmp/out" "$orbitbench" --textures --size "$size" --frames "$frames" "$tmp/model/grid.wrl"
  awk '$1 == "stage" {print $2, $3}' "$tmp/out" >>"$tmp/stages"
}
run_f3d() {
  fresh_home
  HOME="$tmp/home" timed "$tmp/f3d" "$tmp/f3d_out" "$f3d" --resolution "$width,$height" \
    --interaction-test-play="$tmp/moves.log" --output="$tmp/f3d.png" "$tmp/model/grid.obj"
}

echo "pairs: $pairs after one warm-up pair; $frames frames at $size; ratios orbitbench / f3d, medians of the pairs"
rm -f "$tmp/ours" "$tmp/f3d" "$tmp/stages"
alternate run_orbit run_f3d
grep -E '^count (model_triangles|textured_objects|textured_buffers)' "$tmp/out" || true
pair_medians "$tmp/ours" "$tmp/f3d"
print_pair_medians orbitbench f3d
print_stage_medians "$tmp/stages" 12
