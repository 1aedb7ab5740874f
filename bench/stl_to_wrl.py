#!/usr/bin/env python3
# stl_to_wrl.py IN.stl OUT.wrl: a binary STL model as one VRML 2.0 Shape with
# an IndexedFaceSet (corners welded by exact coordinates), for the VRML
# parse comparison.
import struct
import sys

def main():
    src, dst = sys.argv[1], sys.argv[2]
    with open(src, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 80)[0]
    if 84 + 50 * count != len(data):
        sys.exit("stl_to_wrl.py: %s is no binary STL file" % src)
    index = {}
    points = []
    faces = []
    for i in range(count):
        at = 84 + 50 * i + 12
        face = []
        for k in range(3):
            p = struct.unpack_from("<3f", data, at + 12 * k)
            n = index.get(p)
            if n is None:
                n = index[p] = len(points)
                points.append(p)
            face.append(n)
        faces.append(face)
    with open(dst, "w") as out:
        out.write("#VRML V2.0 utf8\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n")
        out.writelines("        %.9g %.9g %.9g,\n" % p for p in points)
        out.write("      ]\n    }\n    coordIndex [\n")
        out.writelines("      %d, %d, %d, -1,\n" % tuple(f) for f in faces)
        out.write("    ]\n  }\n}\n")

main()
