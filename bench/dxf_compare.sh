#!/usr/bin/env bash
# dxf_compare.sh [--pairs N] MODEL.stl...
#
# Opening the facets of a model as DXF 3DFACEs against opening the same facets
# as a text STL, each with `meshbench --until open` (File > Open into the
# model) as a whole process, in pairs that alternate which goes first (one
# warm-up pair, then N pairs, default 5). The two files are written from the
# model first (any STL that meshbench reads). Prints the medians of wall time
# and peak memory and the medians of the pair-by-pair ratios (DXF / STL),
# with the faces each open counted.
# Environment: MESHBENCH (default build/bench/meshbench, built in Release when
# missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
need_peers python3:python3

meshbench=${MESHBENCH:-$root/build/bench/meshbench}
release_build "$meshbench" meshbench

# write_pair STL TEXT DXF: the facets of STL (binary or text) as a text STL
# and as a DXF file of 3DFACEs (corner 4 on corner 3) on layer 0.
write_pair() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
src, text, dxf = sys.argv[1:4]
data = open(src, 'rb').read()
facets = []
n = struct.unpack_from('<I', data, 80)[0] if len(data) >= 84 else -1
if n >= 0 and len(data) == 84 + 50 * n:
    for i in range(n):
        v = struct.unpack_from('<12f', data, 84 + 50 * i)
        facets.append(v[3:12])
else:
    pts = [l.split()[1:4] for l in data.decode('ascii', 'replace').splitlines()
           if l.strip().startswith('vertex')]
    for i in range(0, len(pts) - 2, 3):
        facets.append([float(c) for p in pts[i:i + 3] for c in p])
with open(text, 'w') as t:
    t.write('solid m\n')
    for f in facets:
        t.write(' facet normal 0 0 0\n  outer loop\n')
        for k in range(3):
            t.write('   vertex %.6e %.6e %.6e\n' % tuple(f[3 * k:3 * k + 3]))
        t.write('  endloop\n endfacet\n')
    t.write('endsolid m\n')
with open(dxf, 'w') as d:
    d.write('0\nSECTION\n2\nENTITIES\n')
    for f in facets:
        d.write('0\n3DFACE\n8\n0\n')
        for k, c in enumerate(f + f[6:9]):
            d.write('%d\n%.6f\n' % (10 + (k % 3) * 10 + k // 3, c))
    d.write('0\nENDSEC\n0\nEOF\n')
PY
}

faces() { awk '$1 == "count" && $2 == "faces" {print $3}' "$1"; }

run_dxf() { timed "$tmp/dxf" "$tmp/dxf.out" "$meshbench" --until open "$tmp/m.dxf"; }
run_stl() { timed "$tmp/stl" "$tmp/stl.out" "$meshbench" --until open "$tmp/m.stl"; }

echo "pairs: $pairs after one warm-up pair; ratios are DXF / text STL, medians of the pairs"
for model in "${models[@]}"; do
  write_pair "$model" "$tmp/m.stl" "$tmp/m.dxf"
  rm -f "$tmp/dxf" "$tmp/stl"
  alternate run_dxf run_stl
  pair_medians "$tmp/dxf" "$tmp/stl"
  echo "model $model: faces DXF $(faces "$tmp/dxf.out"), STL triangles $(awk '$2 == "model_triangles" {print $3}' "$tmp/stl.out")"
  print_pair_medians "DXF" "text STL"
done
