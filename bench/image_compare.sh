#!/usr/bin/env bash
# image_compare.sh [--runs N] [--pin CPUS] IMAGE
#
# imagebench loading IMAGE into its texture (read, RGBA, resized to its
# power-of-two texture size) against ImageMagick's
# `convert IMAGE -resize WxH! rgba:-` to the same size, as whole processes
# paired by farm-bench (A = imagebench, B = convert; quote the medians and the
# A/B ratios). ImageMagick's own policy refuses images of that size, so
# convert runs with a private policy.xml of larger limits in a temporary
# folder (MAGICK_CONFIGURE_PATH). Environment: IMAGEBENCH (default
# build/bench/imagebench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
pin=()
while [ $# -gt 1 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --pin) pin=(--pin "$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--runs N] [--pin CPUS] IMAGE" >&2; exit 2; }
image=$(realpath "$1")
bench=${IMAGEBENCH:-$root/build/bench/imagebench}
[ -x "$bench" ] || { echo "no $bench: build the imagebench target in Release" >&2; exit 2; }
command -v convert >/dev/null || { echo "no ImageMagick convert" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=$("$bench" "$image")
gw=$(awk '$1=="count" && $2=="gl_width" {print $3}' <<<"$out")
gh=$(awk '$1=="count" && $2=="gl_height" {print $3}' <<<"$out")
echo "$image -> ${gw}x${gh}"
cat >"$tmp/policy.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
</policymap>
XML
farm-bench -n "$runs" "${pin[@]}" --timeout 3600 \
  --vs "sh -c 'export MAGICK_CONFIGURE_PATH=$tmp; exec convert $image -resize ${gw}x${gh}! rgba:- >/dev/null'" \
  -- "$bench" "$image"
