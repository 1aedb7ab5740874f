#!/usr/bin/env python3
"""Writes a binary STL model without the facets of a band around z = 0.

  remove_band.py IN.stl OUT.stl [HALF_WIDTH]

A facet goes when its centroid's |z| is below HALF_WIDTH (default 0.4: on the
1M sphere of make-big.sh, three rows of facets around the equator, which leaves
one gap bordered by two rings of open edges). IN must be binary STL.
"""
import struct
import sys


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    half = float(sys.argv[3]) if len(sys.argv) == 4 else 0.4
    data = open(src, "rb").read()
    n = struct.unpack_from("<I", data, 80)[0]
    if len(data) < 84 + 50 * n:
        raise SystemExit("remove_band.py: %s is not a binary STL file" % src)
    kept = []
    for i in range(n):
        off = 84 + 50 * i
        z = sum(struct.unpack_from("<f", data, off + 12 + 12 * k + 8)[0] for k in range(3)) / 3
        if abs(z) >= half:
            kept.append(data[off:off + 50])
    with open(dst, "wb") as f:
        f.write(data[:80])
        f.write(struct.pack("<I", len(kept)))
        f.write(b"".join(kept))
    print("%s: %d of %d facets kept" % (dst, len(kept), n))


if __name__ == "__main__":
    main()
