#!/usr/bin/env python3
"""Compares two native model files object by object, modulo the face stamps.

    native_diff.py [--quiet] A.rv B.rv

Each mesh section (tag 333: its vertex block 444 and triangle block 555, then
the set-number section 666 when its triangles belong to faces) is one object;
the objects are compared in file order. For each object the script names what
differs:

  count      vertex or triangle count
  order      triangle ids in record order
  corners    each triangle's corner points, in corner order (float bits)
  vertices   the vertex block (points in order)
  links      neighbour indices
  status     the 8 status bytes (the bits that differ are listed, with the
             number of triangles each)
  shells     shell numbers
  colour     colours, texture number and texture corners
  faces      the face partition (set numbers up to a renaming)

Set numbers are stamps: two files whose set numbers differ only by a one-to-one
renaming have the same faces. The bytes outside the mesh sections (the record
tree) are compared word by word; a word that differs where both values are set
numbers of their file (or one more) counts as a stamp, any other as `records`.

Prints one line per object that differs and a summary line
`objects N same S differ D` plus `records W` (non-stamp words of the record
tree that differ) and `stamps W`. Exit 0 when nothing but stamps differs,
1 otherwise, 2 when a file cannot be read.
"""

import struct
import sys
from collections import Counter

MESH, VERTS, TRIS, SETS = 333, 444, 555, 666
HEAD = 100
VBYTES, TBYTES = 12, 80


def header(b, at):
    if at + HEAD > len(b):
        return None
    return struct.unpack_from("<4i", b, at)


def sections(b):
    """The mesh sections of b as (start, end, object) and the bytes between."""
    found = []
    at = 0
    n = len(b)
    while True:
        at = b.find(struct.pack("<i", MESH), at)
        if at < 0:
            break
        h = header(b, at)
        v = header(b, at + HEAD) if h else None
        if not (h and h[2] == 1 and v and v[0] == VERTS and v[2] == VBYTES and v[3] >= 0):
            at += 1
            continue
        nv = v[3]
        tat = at + 2 * HEAD + VBYTES * nv
        t = header(b, tat)
        if not (t and t[0] == TRIS and t[2] == TBYTES and t[3] >= 0):
            at += 1
            continue
        nt = t[3]
        end = tat + HEAD + TBYTES * nt
        if end > n:
            at += 1
            continue
        verts = b[at + 2 * HEAD:tat]
        tris = b[tat + HEAD:end]
        sets = None
        s = header(b, end)
        if s and s[0] == SETS and s[2] == 2 and s[1] == HEAD + 4 * nt and end + s[1] <= n:
            sets = struct.unpack_from("<%di" % nt, b, end + HEAD)
            end += s[1]
        found.append((at, end, {"number": h[3], "nv": nv, "nt": nt, "verts": verts, "tris": tris, "sets": sets}))
        at = end
    return found


def triangles(obj):
    t = obj["tris"]
    out = []
    for k in range(obj["nt"]):
        r = t[TBYTES * k:TBYTES * (k + 1)]
        out.append({
            "id": struct.unpack_from("<i", r, 0)[0],
            "corner": struct.unpack_from("<3i", r, 4),
            "nb": struct.unpack_from("<3i", r, 16),
            "colour": r[28:56] + r[56:68],
            "shell": struct.unpack_from("<i", r, 68)[0],
            "status": int.from_bytes(r[72:80], "little"),
        })
    return out


def points(obj):
    v = obj["verts"]
    return [v[VBYTES * i:VBYTES * (i + 1)] for i in range(obj["nv"])]


def partition(sets):
    """Set numbers renamed by first use: equal lists mean the same faces."""
    if sets is None:
        return None
    names = {}
    return [names.setdefault(s, len(names)) for s in sets]


def compare_object(a, b):
    """Names of what differs between two objects, with details."""
    diffs = []
    if a["nv"] != b["nv"] or a["nt"] != b["nt"]:
        diffs.append("count(v %d/%d t %d/%d)" % (a["nv"], b["nv"], a["nt"], b["nt"]))
    ta, tb = triangles(a), triangles(b)
    pa, pb = points(a), points(b)
    if [t["id"] for t in ta] != [t["id"] for t in tb]:
        diffs.append("order")
    m = min(len(ta), len(tb))

    def corners(ts, ps, k):
        return tuple(ps[c] if 0 <= c < len(ps) else None for c in ts[k]["corner"])

    n = sum(corners(ta, pa, k) != corners(tb, pb, k) for k in range(m))
    if n:
        diffs.append("corners(%d)" % n)
    if a["verts"] != b["verts"]:
        diffs.append("vertices")
    n = sum(ta[k]["nb"] != tb[k]["nb"] for k in range(m))
    if n:
        diffs.append("links(%d)" % n)
    bits = Counter()
    for k in range(m):
        x = ta[k]["status"] ^ tb[k]["status"]
        while x:
            low = x & -x
            bits[low.bit_length() - 1] += 1
            x ^= low
    if bits:
        diffs.append("status(%s)" % ",".join("%d:%d" % (bit, bits[bit]) for bit in sorted(bits)))
    n = sum(ta[k]["shell"] != tb[k]["shell"] for k in range(m))
    if n:
        diffs.append("shells(%d)" % n)
    n = sum(ta[k]["colour"] != tb[k]["colour"] for k in range(m))
    if n:
        diffs.append("colour(%d)" % n)
    if partition(a["sets"]) != partition(b["sets"]):
        diffs.append("faces")
    return diffs


def stamp_values(objs):
    out = set()
    for _, _, o in objs:
        if o["sets"]:
            for s in o["sets"]:
                if s:
                    out.add(s)
                    out.add(s + 1)
    return out


def between(b, objs):
    """The bytes outside the mesh sections, joined."""
    parts, at = [], 0
    for start, end, _ in objs:
        parts.append(b[at:start])
        at = end
    parts.append(b[at:])
    return parts


def compare_records(ra, rb, sa, sb):
    """(stamp words, other words) that differ between the record parts."""
    stamps = other = 0
    if len(ra) != len(rb):
        return 0, max(len(ra), len(rb))
    for x, y in zip(ra, rb):
        if x == y:
            continue
        if len(x) != len(y):
            other += max(len(x), len(y)) // 4 + 1
            continue
        w = len(x) // 4
        wa = struct.unpack_from("<%di" % w, x)
        wb = struct.unpack_from("<%di" % w, y)
        for u, v in zip(wa, wb):
            if u != v:
                if u in sa and v in sb:
                    stamps += 1
                else:
                    other += 1
        if x[4 * w:] != y[4 * w:]:
            other += 1
    return stamps, other


def main(argv):
    quiet = False
    if argv and argv[0] == "--quiet":
        quiet, argv = True, argv[1:]
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[0], "rb") as f:
            a = f.read()
        with open(argv[1], "rb") as f:
            b = f.read()
    except OSError as e:
        sys.stderr.write("native_diff: %s\n" % e)
        return 2
    oa, ob = sections(a), sections(b)
    differ = 0
    if len(oa) != len(ob):
        print("objects %d/%d" % (len(oa), len(ob)))
        differ += 1
    for k, ((_, _, x), (_, _, y)) in enumerate(zip(oa, ob)):
        d = compare_object(x, y)
        if d:
            differ += 1
            if not quiet:
                print("object %d (%d triangles): %s" % (k, x["nt"], " ".join(d)))
    stamps, other = compare_records(between(a, oa), between(b, ob), stamp_values(oa), stamp_values(ob))
    n = max(len(oa), len(ob))
    print("objects %d same %d differ %d records %d stamps %d" % (n, n - differ, differ, other, stamps))
    return 0 if differ == 0 and other == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
