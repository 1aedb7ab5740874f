#!/usr/bin/env bash
# vda_compare.sh [--pairs N] CURVES...
#
# Opening CURVES curves as VDA-FS against opening the same curves as DXF, each
# with `meshbench --until open` (File > Open into the model) as a whole
# process, in pairs that alternate which goes first (one warm-up pair, then N
# pairs, default 5). The DXF file holds CURVES entities, half LINEs and half
# 3D POLYLINEs of 4 vertices; the VDA-FS file is what our writer makes of it
# after File > Open (`vdabench --write`). Prints the medians of wall time and
# peak memory and the medians of the pair-by-pair ratios (VDA-FS / DXF), with
# the curves each open counted.
# Environment: MESHBENCH and VDABENCH (default build/bench/meshbench and
# build/bench/vdabench, built in Release when missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] CURVES..." "$@"
need_peers python3:python3

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
vdabench=${VDABENCH:-$root/build/bench/vdabench}
release_build "$meshbench" meshbench "$vdabench" vdabench

# write_dxf N FILE: N curves, alternately a LINE and a 3D POLYLINE.
write_dxf() {
  python3 - "$1" "$2" <<'PY'
import random, sys
n, path = int(sys.argv[1]), sys.argv[2]
random.seed(1)
with open(path, 'w') as d:
    d.write('0\nSECTION\n2\nENTITIES\n')
    for i in range(n):
        x, y, z = [random.uniform(0, 100) for _ in range(3)]
        if i % 2 == 0:
            d.write('0\nLINE\n8\n0\n10\n%.6f\n20\n%.6f\n30\n%.6f\n11\n%.6f\n21\n%.6f\n31\n%.6f\n'
                    % (x, y, z, x + 1, y + 2, z + 3))
        else:
            d.write('0\nPOLYLINE\n8\n0\n66\n1\n70\n8\n')
            for k in range(4):
                d.write('0\nVERTEX\n8\n0\n70\n32\n10\n%.6f\n20\n%.6f\n30\n%.6f\n'
                        % (x + k, y + k * k, z))
            d.write('0\nSEQEND\n')
    d.write('0\nENDSEC\n0\nEOF\n')
PY
}

curves() { awk '$1 == "count" && $2 == "curves" {print $3}' "$1"; }

run_vda() { timed "$tmp/vda" "$tmp/vda.out" "$meshbench" --until open "$tmp/m.vda"; }
run_dxf() { timed "$tmp/dxf" "$tmp/dxf.out" "$meshbench" --until open "$tmp/m.dxf"; }

echo "pairs: $pairs after one warm-up pair; ratios are VDA-FS / DXF, medians of the pairs"
for n in "${models[@]}"; do
  write_dxf "$n" "$tmp/m.dxf"
  "$vdabench" --write "$tmp/m.vda" "$tmp/m.dxf" >/dev/null
  rm -f "$tmp/vda" "$tmp/dxf"
  alternate run_vda run_dxf
  pair_medians "$tmp/vda" "$tmp/dxf"
  echo "curves $n: read back VDA-FS $(curves "$tmp/vda.out"), DXF $(curves "$tmp/dxf.out")"
  print_pair_medians "VDA-FS" "DXF"
done
