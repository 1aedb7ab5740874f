#!/usr/bin/env python3
"""The peer of `drawbench --rvd OUT FILE...` (bench/rvd_compare.sh).

ezdxf_rvd_peer.py OUT.dxf MODEL.stl...: one layer per model ("view0", ...)
holding its facets as closed LWPOLYLINEs (x, y of the corners, as the drawing
keeps them), written to OUT.dxf and read back. Prints "stage dxf_write",
"stage dxf_read" (seconds), "count views", "count polygons" and
"count dxf_equal" (1 when every polyline read back has the corners written).
"""
import struct
import sys
import time

import ezdxf


def facets(path):
    data = open(path, 'rb').read()
    out = []
    n = struct.unpack_from('<I', data, 80)[0] if len(data) >= 84 else -1
    if n >= 0 and len(data) == 84 + 50 * n:
        for i in range(n):
            v = struct.unpack_from('<12f', data, 84 + 50 * i)
            out.append(v[3:12])
    else:
        pts = [l.split()[1:4] for l in data.decode('ascii', 'replace').splitlines()
               if l.strip().startswith('vertex')]
        for i in range(0, len(pts) - 2, 3):
            out.append(tuple(float(c) for p in pts[i:i + 3] for c in p))
    return out


def main():
    out, models = sys.argv[1], sys.argv[2:]
    doc = ezdxf.new('R2000')
    msp = doc.modelspace()
    written = []
    for i, m in enumerate(models):
        layer = 'view%d' % i
        doc.layers.add(layer)
        for f in facets(m):
            # The drawing keeps single-precision corners.
            pts = [struct.unpack('<2f', struct.pack('<2f', f[k], f[k + 1])) for k in (0, 3, 6)]
            msp.add_lwpolyline(pts, close=True, dxfattribs={'layer': layer})
            written.append((layer, pts))
    t = time.perf_counter()
    doc.saveas(out)
    print('stage dxf_write %.6f' % (time.perf_counter() - t))
    t = time.perf_counter()
    back = ezdxf.readfile(out)
    polys = [(e.dxf.layer, [tuple(p) for p in e.get_points('xy')], e.closed)
             for e in back.modelspace().query('LWPOLYLINE')]
    print('stage dxf_read %.6f' % (time.perf_counter() - t))
    equal = len(polys) == len(written) and all(
        layer == w[0] and closed and pts == [tuple(p) for p in w[1]]
        for (layer, pts, closed), w in zip(polys, written))
    print('count views %d' % len(models))
    print('count polygons %d' % len(polys))
    print('count dxf_equal %d' % (1 if equal else 0))


if __name__ == '__main__':
    main()
