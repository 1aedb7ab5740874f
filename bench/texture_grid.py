#!/usr/bin/env python3
"""texture_grid.py N OUT_DIR: a flat grid of N x N squares (2 N^2 triangles)
over [-1, 1]^2, textured once over its whole extent with a 256 x 256 red and
green checker of 8 x 8 squares: OUT_DIR/grid.wrl (VRML 2.0, an
IndexedFaceSet with its texture coordinates and ImageTexture "checker.png")
and OUT_DIR/grid.obj with grid.mtl (map_Kd checker.png), beside
OUT_DIR/checker.png."""
import os
import struct
import sys
import zlib


def write_png(path, side):
    rows = bytearray()
    cell = side // 8
    for y in range(side):
        rows.append(0)
        for x in range(side):
            red = ((x // cell) + (y // cell)) % 2 == 0
            rows += bytes((255, 0, 0) if red else (0, 255, 0))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: texture_grid.py N OUT_DIR")
    n = int(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "checker.png"), 256)
    m = n + 1
    coords = [(-1 + 2 * i / n, -1 + 2 * j / n) for j in range(m) for i in range(m)]
    uvs = [(i / n, j / n) for j in range(m) for i in range(m)]
    tris = []
    for j in range(n):
        for i in range(n):
            a = j * m + i
            tris.append((a, a + 1, a + m + 1))
            tris.append((a, a + m + 1, a + m))
    with open(os.path.join(out, "grid.wrl"), "w") as f:
        f.write("#VRML V2.0 utf8\nShape {\n")
        f.write('  appearance Appearance { texture ImageTexture { url "checker.png" } }\n')
        f.write("  geometry IndexedFaceSet {\n    coord Coordinate { point [\n")
        f.write(",\n".join("%.6f %.6f 0" % c for c in coords))
        f.write(" ] }\n    coordIndex [\n")
        f.write(",\n".join("%d %d %d -1" % t for t in tris))
        f.write(" ]\n    texCoord TextureCoordinate { point [\n")
        f.write(",\n".join("%.6f %.6f" % t for t in uvs))
        f.write(" ] }\n    texCoordIndex [\n")
        f.write(",\n".join("%d %d %d -1" % t for t in tris))
        f.write(" ]\n  }\n}\n")
    with open(os.path.join(out, "grid.mtl"), "w") as f:
        f.write("newmtl checker\nKa 0.2 0.2 0.2\nKd 0.8 0.8 0.8\nKs 0 0 0\nmap_Kd checker.png\n")
    with open(os.path.join(out, "grid.obj"), "w") as f:
        f.write("mtllib grid.mtl\n")
        f.write("".join("v %.6f %.6f 0\n" % c for c in coords))
        f.write("".join("vt %.6f %.6f\n" % t for t in uvs))
        f.write("vn 0 0 1\nusemtl checker\n")
        f.write("".join("f %d/%d/1 %d/%d/1 %d/%d/1\n" % (a + 1, a + 1, b + 1, b + 1, c + 1, c + 1)
                        for a, b, c in tris))


if __name__ == "__main__":
    main()
