#!/usr/bin/env bash
# print_compare.sh [--pairs N] MODEL.stl...
#
# Printing a 2D drawing to a PDF file against LibreCAD's dxf2pdf, each as a
# whole process, in pairs that alternate which goes first (one warm-up pair,
# then N pairs, default 5). The drawing: one view per model, its facets as
# closed polygons (drawbench --facets), A4 with margins 10, printed by
#   drawbench --print OUT.pdf DRAWING.rvd       (GTK's printing, cairo PDF)
#   librecad dxf2pdf -a -p 297x210 -t DIR DRAWING.dxf
# where the DXF holds the same facet edges as LINE entities. Prints both
# medians of wall seconds and peak memory, the medians of the pair-by-pair
# ratios (drawbench / librecad) and both files' page sizes. librecad is
# Debian's (installed when missing); both run on an Xvfb of the script's own
# (LibreCAD's Qt on its offscreen platform).
# Environment: DRAWBENCH (default build/bench/drawbench, built in Release when
# missing).
set -euo pipefail
. "$(dirname "$0")/lib/pairs.sh"
pairs_args "[--pairs N] MODEL.stl..." "$@"
need_peers librecad:librecad pdfinfo:poppler-utils

drawbench=${DRAWBENCH:-$root/build/bench/drawbench}
release_build "$drawbench" drawbench
own_xvfb 1280 1024

"$drawbench" --facets "$tmp/d.rvd" "${models[@]}" >/dev/null
# The same edges as DXF lines (R12, entities only).
python3 - "$tmp/d.dxf" "${models[@]}" <<'PY'
import struct, sys
out = open(sys.argv[1], "w")
out.write("0\nSECTION\n2\nENTITIES\n")
def facets(path):
    data = open(path, "rb").read()
    if data[:5] == b"solid" and b"facet" in data[:300]:
        pts = []
        for line in data.decode("latin-1").splitlines():
            w = line.split()
            if w and w[0] == "vertex":
                pts.append((float(w[1]), float(w[2])))
                if len(pts) == 3:
                    yield pts
                    pts = []
    else:
        n = struct.unpack_from("<I", data, 80)[0]
        for i in range(n):
            v = struct.unpack_from("<12f", data, 84 + 50 * i)
            yield [(v[3], v[4]), (v[6], v[7]), (v[9], v[10])]
for m in sys.argv[2:]:
    for f in facets(m):
        for a, b in zip(f, f[1:] + f[:1]):
            out.write("0\nLINE\n8\n0\n10\n%g\n20\n%g\n11\n%g\n21\n%g\n" % (a[0], a[1], b[0], b[1]))
out.write("0\nENDSEC\n0\nEOF\n")
PY

: >"$tmp/A"; : >"$tmp/B"
run_ours() { timed "$tmp/A" "$tmp/a" "$drawbench" --print "$tmp/ours.pdf" "$tmp/d.rvd"; }
run_peer() {
  timed "$tmp/B" "$tmp/b" env QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -p 297x210 \
    -t "$tmp/peer" "$tmp/d.dxf"
}
mkdir -p "$tmp/peer"
alternate run_ours run_peer
pair_medians "$tmp/A" "$tmp/B"
echo "pairs: $pairs after one warm-up pair; ratios are drawbench / librecad, medians of the pairs"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "drawbench --print      %8.3f s  %8.1f MB\n" "$aw" "$(kb_to_mb "$am")"
printf "librecad dxf2pdf       %8.3f s  %8.1f MB\n" "$bw" "$(kb_to_mb "$bm")"
printf "ratio wall %.3f  peak %.3f\n" "$rw" "$rm"
echo "pages: ours $(pdfinfo "$tmp/ours.pdf" | sed -n 's/^Page size: *//p'); librecad $(pdfinfo "$tmp/peer/d.pdf" | sed -n 's/^Page size: *//p')"
