#!/usr/bin/env bash
# obj_compare.sh [--pairs N] MODEL.stl|MODEL.obj...
# obj_compare.sh --check 1 MODEL.obj...
#
# Whole-process comparison of File > Open of an OBJ file with assimp's
# reader, in paired runs that alternate which program goes first (one warm-up
# pair, then N pairs, default 5):
#   openbench MODEL.obj      (the document's open: the OBJ reader, the merge)
#   assimp info MODEL.obj    (assimp's import and its scene statistics)
# An STL model is first written as OBJ by `assimp export`; the usual model is
# the 1M sphere of ../shared/data/make-big.sh. Prints both medians of wall
# seconds and peak memory and the medians of the pair-by-pair ratios
# (openbench / assimp).
# With --check 1, each file that `assimp export` turns into STL is opened by
# openbench and must give the same triangle count and box (1e-4, relative to
# the box's size) as the STL, whose facets with three corners at one point
# are not counted (the mesh kernel's tree takes none such); a file assimp
# refuses, or turns into an empty STL, must be refused too.
# Prints one line a file and ends non-zero on a difference. assimp
# (assimp-utils) is a peer only. Environment: OPENBENCH (default
# build/bench/openbench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
check=0
option() { [[ $1 == --check ]] && check=$2; }
pairs_args "[--pairs N] [--check 1] MODEL.stl|MODEL.obj..." "$@"
need_peers assimp:assimp-utils
openbench=${OPENBENCH:-$root/build/bench/openbench}
release_build "$openbench" openbench

# count and box of an STL file that assimp wrote (text or binary), as
# "N x0 y0 z0 x1 y1 z1".
stl_count_box() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pts = []
if len(data) >= 84 and len(data) == 84 + 50 * struct.unpack_from('<I', data, 80)[0]:
    n = struct.unpack_from('<I', data, 80)[0]
    for i in range(n):
        v = struct.unpack_from('<12f', data, 84 + 50 * i)
        pts += [v[3:6], v[6:9], v[9:12]]
else:
    for line in data.decode('latin-1').splitlines():
        w = line.split()
        if w[:1] == ['vertex']: pts.append(tuple(float(x) for x in w[1:4]))
n = sum(1 for i in range(0, len(pts) - 2, 3) if not (pts[i] == pts[i + 1] == pts[i + 2]))
if not pts:
    print(n); sys.exit()
lo = [min(p[k] for p in pts) for k in range(3)]
hi = [max(p[k] for p in pts) for k in range(3)]
print(n, *('%.9g' % x for x in lo + hi))
PY
}

# The first thing openbench said besides its own refusal.
said() { grep -hv '^openbench:' "$tmp/ours" "$tmp/err" | head -1 || true; }

if ((check)); then
  status=0
  for model in "${models[@]}"; do
    name=$(basename "$model")
    if ! assimp export "$model" "$tmp/peer.stl" >/dev/null 2>&1 || [[ ! -s $tmp/peer.stl ]]; then
      if "$openbench" "$model" >"$tmp/ours" 2>"$tmp/err"; then
        echo "DIFF  $name: assimp refuses it, openbench opened it"; status=1
      else
        echo "same  $name: refused by both ($(said))"
      fi
      continue
    fi
    peer=$(stl_count_box "$tmp/peer.stl")
    rm -f "$tmp/peer.stl"
    read -r pn p0 p1 p2 p3 p4 p5 <<<"$peer"
    if [[ $pn == 0 ]]; then
      # assimp writes an empty STL for a file without faces.
      if "$openbench" "$model" >"$tmp/ours" 2>"$tmp/err"; then
        echo "DIFF  $name: no faces for assimp, openbench opened it"; status=1
      else
        echo "same  $name: no faces, refused ($(said))"
      fi
      continue
    fi
    if ! "$openbench" "$model" >"$tmp/ours" 2>"$tmp/err"; then
      echo "DIFF  $name: openbench cannot open it, assimp gives $pn triangles"; status=1
      continue
    fi
    on=$(awk '$1=="count" && $2=="model_triangles" {print $3}' "$tmp/ours")
    ob=$(awk '$1=="box" {print $2, $3, $4, $5, $6, $7}' "$tmp/ours")
    if awk -v n="$pn" -v m="$on" -v a="$p0 $p1 $p2 $p3 $p4 $p5" -v b="$ob" 'BEGIN {
         split(a, x, " "); split(b, y, " "); s = 0
         for (k = 1; k <= 3; ++k) if (x[k + 3] - x[k] > s) s = x[k + 3] - x[k]
         if (s < 1) s = 1
         if (n != m) exit 1
         for (k = 1; k <= 6; ++k) { d = x[k] - y[k]; if (d < 0) d = -d; if (d > 1e-4 * s) exit 1 }
       }'; then
      echo "same  $name: $on triangles, box $ob"
    else
      echo "DIFF  $name: openbench $on triangles, box $ob; assimp $pn, box $p0 $p1 $p2 $p3 $p4 $p5"
      status=1
    fi
  done
  exit $status
fi

echo "pairs: $pairs after one warm-up pair; ratios are openbench / assimp, medians of the pairs"
for model in "${models[@]}"; do
  obj=$model
  if [[ ${model,,} == *.stl ]]; then
    obj=$tmp/$(basename "${model%.*}").obj
    assimp export "$model" "$obj" >/dev/null
  fi
  : >"$tmp/A"; : >"$tmp/B"
  run_ours() { timed "$tmp/A" "$tmp/a" "$openbench" "$obj"; }
  run_peer() { timed "$tmp/B" "$tmp/b" assimp info "$obj"; }
  alternate run_ours run_peer
  pair_medians "$tmp/A" "$tmp/B"
  echo "model $model ($(du -h "$obj" | cut -f1) of OBJ)"
  print_pair_medians openbench assimp
  printf '  %-10s openbench %s, assimp %s\n' "triangles" \
    "$(awk '$1=="count" && $2=="model_triangles" {print $3}' "$tmp/a")" \
    "$(awk '/Faces:/ {print $2; exit}' "$tmp/b")"
done
