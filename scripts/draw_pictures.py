#!/usr/bin/env python3
"""Draws the picture buttons of the operation-mode chooser, its bar, the
Fix Help and Tools windows and the pipette cursor into data/pictures/<id>.png
(RGBA, no libraries needed).

Each picture is a list of shapes painted over a rounded plate; the pressed
form is the same drawing on a darker plate, moved by one pixel.
    python3 scripts/draw_pictures.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "pictures")
SS = 4  # samples per pixel side


def png(path, w, h, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# Shapes: functions (x, y) -> inside, in picture units 0..1 across the width.
def poly(pts):
    def inside(x, y):
        c = False
        n = len(pts)
        for i in range(n):
            x1, y1 = pts[i]
            x2, y2 = pts[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, t):
    return lambda x, y: (r - t) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def line(x0, y0, x1, y1, t):
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ox, oy = -dy / n * t / 2, dx / n * t / 2
    return poly([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)])


def outline(pts, t):
    shapes = [line(*pts[i], *pts[(i + 1) % len(pts)], t) for i in range(len(pts))]
    return lambda x, y: any(s(x, y) for s in shapes)


def plate(aspect, r=0.12):
    h = aspect
    body = [rect(r, 0.02, 1 - r, h - 0.02), rect(0.02, r, 0.98, h - r)]
    corners = [circle(r, r, r - 0.02), circle(1 - r, r, r - 0.02), circle(r, h - r, r - 0.02),
               circle(1 - r, h - r, r - 0.02)]
    shapes = body + corners
    return lambda x, y: any(s(x, y) for s in shapes)


def sample(w, h, colour_at):
    """RGBA pixels of a w x h picture, SS x SS samples a pixel; colour_at(x, y)
    gives a sample's colour (None: empty) in picture units."""
    pixels = bytearray(w * h * 4)
    for py in range(h):
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    col = colour_at((px + (sx + 0.5) / SS) / w, (py + (sy + 0.5) / SS) / w)
                    if col is not None:
                        acc[0] += col[0]
                        acc[1] += col[1]
                        acc[2] += col[2]
                        acc[3] += 255
            n = SS * SS
            a = acc[3] / n
            o = (py * w + px) * 4
            if a > 0:
                k = 255.0 / acc[3]
                pixels[o:o + 4] = bytes([round(acc[0] * k), round(acc[1] * k), round(acc[2] * k),
                                         round(a)])
    return pixels


def draw(name, w, h, plate_colour, shapes, pressed=False):
    aspect = h / w
    layers = [(plate(aspect), plate_colour)] + shapes
    shift = 1.0 / w if pressed else 0.0
    if pressed:
        layers[0] = (layers[0][0], tuple(int(c * 0.78) for c in plate_colour))

    def colour_at(x, y):
        x, y = x - shift, y - shift
        col = None
        for i, (s, c) in enumerate(layers):
            xx, yy = (x + shift, y + shift) if i == 0 else (x, y)
            if s(xx, yy):
                col = c
        return col
    png(os.path.join(OUT, name + ".png"), w, h, sample(w, h, colour_at))


BLUE = (52, 101, 164)
LIGHT = (236, 240, 246)
RED = (204, 0, 0)
GREEN = (78, 154, 6)
ORANGE = (245, 121, 0)
GREY = (136, 138, 133)
DARK = (46, 52, 54)
YELLOW = (237, 212, 0)
WHITE = (255, 255, 255)


def mesh_triangle(x0, y0, s, colour):
    """A triangle of the model split into four, as a mesh."""
    a, b, c = (x0, y0 + s), (x0 + s, y0 + s), (x0 + s / 2, y0)
    mid = lambda p, q: ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
    ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
    return [(poly([a, b, c]), colour), (outline([a, b, c], 0.025), DARK),
            (outline([ab, bc, ca], 0.018), DARK)]


# Chooser buttons: 128 x 96, the mode's symbol on its plate.
def fix_model():
    return mesh_triangle(0.18, 0.12, 0.5, BLUE) + [
        (poly([(0.33, 0.62), (0.41, 0.55), (0.47, 0.63)]), LIGHT),  # the hole
        (line(0.62, 0.62, 0.86, 0.30, 0.07), ORANGE),  # the spanner's handle
        (ring(0.86, 0.27, 0.08, 0.045), ORANGE)]


def paint_texture():
    return [(line(0.25, 0.62, 0.55, 0.32, 0.08), (143, 89, 2)),
            (poly([(0.52, 0.28), (0.60, 0.20), (0.72, 0.30), (0.60, 0.38)]), GREY),
            (circle(0.72, 0.22, 0.09), RED), (circle(0.80, 0.42, 0.08), GREEN),
            (circle(0.62, 0.54, 0.07), BLUE), (circle(0.38, 0.22, 0.06), YELLOW)]


def print_preparation():
    return [(outline([(0.18, 0.10), (0.82, 0.10), (0.82, 0.66), (0.18, 0.66)], 0.03), DARK),
            (rect(0.18, 0.60, 0.82, 0.66), GREY),  # the platform
            (rect(0.38, 0.44, 0.62, 0.60), ORANGE),  # the part
            (poly([(0.44, 0.16), (0.56, 0.16), (0.50, 0.30)]), DARK),  # the nozzle
            (line(0.50, 0.30, 0.50, 0.42, 0.02), ORANGE)]


def view_model():
    return [(ellipse(0.5, 0.38, 0.34, 0.18), WHITE),
            (outline([(0.16, 0.38), (0.33, 0.24), (0.5, 0.20), (0.67, 0.24), (0.84, 0.38),
                      (0.67, 0.52), (0.5, 0.56), (0.33, 0.52)], 0.025), DARK),
            (circle(0.5, 0.38, 0.13), BLUE), (circle(0.5, 0.38, 0.06), DARK),
            (circle(0.46, 0.34, 0.025), WHITE)]


def mode_bar():
    return [(rect(0.18, 0.18, 0.46, 0.46), BLUE), (rect(0.54, 0.18, 0.82, 0.46), RED),
            (rect(0.18, 0.54, 0.46, 0.82), ORANGE), (rect(0.54, 0.54, 0.82, 0.82), GREEN)]


# Fix Help steps: 48 x 48.
def verify():
    return mesh_triangle(0.12, 0.14, 0.52, BLUE) + [
        (ring(0.64, 0.56, 0.18, 0.06), DARK), (line(0.76, 0.70, 0.90, 0.86, 0.09), DARK)]


def repair():
    return mesh_triangle(0.10, 0.12, 0.56, BLUE) + [
        (line(0.50, 0.84, 0.80, 0.46, 0.10), ORANGE), (ring(0.82, 0.38, 0.11, 0.06), ORANGE)]


def self_intersect():
    return [(poly([(0.12, 0.80), (0.62, 0.80), (0.37, 0.20)]), BLUE),
            (poly([(0.38, 0.30), (0.88, 0.30), (0.63, 0.88)]), GREEN),
            (line(0.46, 0.30, 0.55, 0.58, 0.06), RED)]


def fill_gap():
    return [(poly([(0.10, 0.85), (0.90, 0.85), (0.50, 0.12)]), BLUE),
            (poly([(0.38, 0.70), (0.62, 0.70), (0.50, 0.46)]), YELLOW),
            (outline([(0.38, 0.70), (0.62, 0.70), (0.50, 0.46)], 0.04), RED)]


def join_gaps():
    return [(line(0.15, 0.20, 0.15, 0.80, 0.07), RED), (line(0.85, 0.20, 0.85, 0.80, 0.07), RED),
            (poly([(0.18, 0.24), (0.82, 0.24), (0.82, 0.76), (0.18, 0.76)]), BLUE),
            (line(0.18, 0.50, 0.82, 0.50, 0.03), DARK)]


def select():
    return [(poly([(0.28, 0.12), (0.28, 0.80), (0.44, 0.64), (0.56, 0.90), (0.66, 0.85),
                   (0.54, 0.60), (0.76, 0.60)]), WHITE),
            (outline([(0.28, 0.12), (0.28, 0.80), (0.44, 0.64), (0.56, 0.90), (0.66, 0.85),
                      (0.54, 0.60), (0.76, 0.60)], 0.05), DARK)]


def delete():
    return [(line(0.22, 0.22, 0.78, 0.78, 0.14), RED), (line(0.78, 0.22, 0.22, 0.78, 0.14), RED)]


def locate(colour):
    return [(ring(0.5, 0.5, 0.32, 0.07), colour), (line(0.5, 0.08, 0.5, 0.34, 0.06), colour),
            (line(0.5, 0.66, 0.5, 0.92, 0.06), colour), (line(0.08, 0.5, 0.34, 0.5, 0.06), colour),
            (line(0.66, 0.5, 0.92, 0.5, 0.06), colour), (circle(0.5, 0.5, 0.06), colour)]


def triangle_edit():
    a, b, c = (0.14, 0.82), (0.86, 0.82), (0.50, 0.16)
    return [(poly([a, b, c]), BLUE), (outline([a, b, c], 0.04), DARK),
            (circle(*a, 0.08), YELLOW), (circle(*b, 0.08), YELLOW), (circle(*c, 0.08), RED)]


def offset():
    return [(rect(0.10, 0.10, 0.90, 0.90), BLUE), (rect(0.24, 0.24, 0.76, 0.76), LIGHT),
            (rect(0.34, 0.34, 0.66, 0.66), GREEN)]


# Tools window selection levels: 28 x 24.
def level_part():
    return [(poly([(0.15, 0.70), (0.50, 0.78), (0.85, 0.62), (0.85, 0.25), (0.50, 0.10), (0.15, 0.22)]), BLUE),
            (outline([(0.15, 0.70), (0.50, 0.78), (0.85, 0.62), (0.85, 0.25), (0.50, 0.10), (0.15, 0.22)], 0.04),
             DARK)]


def level_shell():
    return [(ring(0.5, 0.43, 0.32, 0.09), BLUE), (circle(0.5, 0.43, 0.10), GREY)]


def level_surface():
    return [(poly([(0.12, 0.68), (0.62, 0.72), (0.88, 0.20), (0.38, 0.16)]), GREEN),
            (outline([(0.12, 0.68), (0.62, 0.72), (0.88, 0.20), (0.38, 0.16)], 0.04), DARK)]


def level_triangle():
    a, b, c = (0.18, 0.72), (0.82, 0.72), (0.50, 0.12)
    return [(poly([a, b, c]), ORANGE), (outline([a, b, c], 0.05), DARK)]


def level_curve():
    pts = [(0.10 + 0.08 * i, 0.42 + 0.26 * math.sin(i * 0.7)) for i in range(11)]
    return [(line(*pts[i], *pts[i + 1], 0.06), RED) for i in range(10)]


def pipette():
    """The cursor of the screen colour pick: the tip at the bottom left."""
    return [(line(0.10, 0.90, 0.55, 0.45, 0.07), DARK), (line(0.12, 0.88, 0.50, 0.50, 0.03), WHITE),
            (line(0.50, 0.30, 0.70, 0.50, 0.10), DARK),
            (poly([(0.58, 0.30), (0.78, 0.10), (0.92, 0.24), (0.72, 0.44)]), DARK)]


def draw_plain(name, w, h, shapes):
    """A picture without a plate (a cursor): the shapes only, each pixel
    either on or off."""
    def colour_at(x, y):
        col = None
        for s, c in shapes:
            if s(x, y):
                col = c
        return col
    pixels = sample(w, h, colour_at)
    for o in range(0, len(pixels), 4):
        pixels[o + 3] = 255 if pixels[o + 3] >= 128 else 0
        if pixels[o + 3] == 0:
            pixels[o:o + 3] = b"\0\0\0"
    png(os.path.join(OUT, name + ".png"), w, h, pixels)


# The triangle edit bar: each picture as available and, greyed, as not.
def greyed(shapes):
    return [(f, tuple(min(255, int(0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]) // 2 + 110) for _ in range(3)))
            for f, c in shapes]


def tri_outline(a, b, c, colour=BLUE):
    return [(poly([a, b, c]), colour), (outline([a, b, c], 0.04), DARK)]


def tri_undo():
    return [(ring(0.52, 0.56, 0.28, 0.09), BLUE), (rect(0.20, 0.56, 0.82, 0.90), LIGHT),
            (poly([(0.10, 0.52), (0.40, 0.52), (0.25, 0.74)]), BLUE)]


def tri_select():
    return tri_outline((0.10, 0.86), (0.62, 0.86), (0.36, 0.40)) + select_small()


def select_small():
    pts = [(0.56, 0.10), (0.56, 0.62), (0.68, 0.50), (0.77, 0.70), (0.85, 0.66), (0.76, 0.47), (0.92, 0.47)]
    return [(poly(pts), WHITE), (outline(pts, 0.04), DARK)]


def tri_polygon():
    pts = [(0.12, 0.30), (0.50, 0.10), (0.88, 0.34), (0.76, 0.86), (0.24, 0.80)]
    return [(poly([(0.30, 0.70), (0.70, 0.70), (0.50, 0.34)]), BLUE), (outline(pts, 0.05), ORANGE)]


def tri_delete():
    return tri_outline((0.08, 0.88), (0.72, 0.88), (0.40, 0.34)) + [
        (line(0.52, 0.12, 0.90, 0.50, 0.10), RED), (line(0.90, 0.12, 0.52, 0.50, 0.10), RED)]


def tri_separate():
    return (tri_outline((0.06, 0.86), (0.46, 0.86), (0.26, 0.46)) +
            tri_outline((0.54, 0.54), (0.94, 0.54), (0.74, 0.14), GREEN))


def tri_flip():
    return tri_outline((0.08, 0.88), (0.60, 0.88), (0.34, 0.40)) + [
        (line(0.78, 0.14, 0.78, 0.84, 0.07), RED), (poly([(0.66, 0.28), (0.90, 0.28), (0.78, 0.08)]), RED),
        (poly([(0.66, 0.70), (0.90, 0.70), (0.78, 0.90)]), RED)]


def tri_add():
    return tri_outline((0.08, 0.88), (0.60, 0.88), (0.34, 0.40)) + [
        (line(0.76, 0.10, 0.76, 0.50, 0.09), GREEN), (line(0.56, 0.30, 0.96, 0.30, 0.09), GREEN)]


def tri_insert():
    return [(rect(0.10, 0.56, 0.90, 0.90), GREY), (poly([(0.30, 0.84), (0.70, 0.84), (0.50, 0.60)]), BLUE),
            (line(0.50, 0.08, 0.50, 0.40, 0.09), GREEN), (poly([(0.36, 0.36), (0.64, 0.36), (0.50, 0.54)]), GREEN)]


def tri_colour_source():
    return tri_outline((0.08, 0.88), (0.64, 0.88), (0.36, 0.40)) + [
        (circle(0.36, 0.40, 0.10), RED), (ring(0.76, 0.26, 0.16, 0.06), DARK)]


def tri_colour_destination():
    return tri_outline((0.08, 0.88), (0.64, 0.88), (0.36, 0.40)) + [
        (circle(0.64, 0.88, 0.10), RED), (poly([(0.70, 0.10), (0.92, 0.32), (0.72, 0.52), (0.50, 0.30)]), ORANGE)]


def tri_help():
    return [(ring(0.50, 0.36, 0.22, 0.09), BLUE), (rect(0.22, 0.36, 0.46, 0.60), LIGHT),
            (line(0.50, 0.56, 0.50, 0.70, 0.09), BLUE), (circle(0.50, 0.84, 0.07), BLUE)]


def triangle_bar():
    pairs = [(10061, 10060, tri_undo), (10054, 10058, tri_select), (10182, 10183, tri_polygon),
             (10052, 10053, tri_delete), (10055, 10059, tri_separate), (10064, 10065, tri_flip),
             (10056, 10057, tri_add), (10062, 10063, tri_insert)]
    for up, off, f in pairs:
        draw(str(up), 28, 28, LIGHT, f())
        draw(str(off), 28, 28, (211, 215, 207), greyed(f()))
    draw("10584", 28, 28, LIGHT, tri_colour_source())
    draw("10585", 28, 28, LIGHT, tri_colour_destination())
    draw("10051", 28, 28, LIGHT, tri_help())


def main():
    os.makedirs(OUT, exist_ok=True)
    chooser = [(10844, fix_model), (10846, paint_texture), (10848, print_preparation),
               (10903, view_model)]
    for pid, f in chooser:
        draw(str(pid), 128, 96, LIGHT, f())
        draw(str(pid + 1), 128, 96, LIGHT, f(), pressed=True)
    draw("10910", 32, 32, LIGHT, mode_bar())
    draw("10911", 32, 32, LIGHT, mode_bar(), pressed=True)
    steps = [(10624, verify), (10628, repair), (10632, self_intersect), (10636, fill_gap),
             (10640, join_gaps), (10644, select), (10648, delete), (10838, triangle_edit),
             (10652, offset)]
    for pid, f in steps:
        draw(str(pid), 48, 48, LIGHT, f())
        draw(str(pid + 1), 48, 48, LIGHT, f(), pressed=True)
    draw("10834", 48, 48, LIGHT, locate(GREY))
    draw("10835", 48, 48, LIGHT, locate(RED))
    draw("10837", 48, 48, (211, 215, 207), locate((186, 189, 182)))
    # Tools window: the mode buttons (the current mode on a darker plate) and
    # the selection levels.
    for i, f in enumerate([fix_model, paint_texture, print_preparation]):
        draw(str(10857 + 4 * i), 44, 33, LIGHT, f())
        draw(str(10858 + 4 * i), 44, 33, (252, 233, 79), f())
    levels = [(10664, level_part), (10668, level_shell), (10672, level_surface), (10676, level_triangle),
              (10821, level_curve)]
    for pid, f in levels:
        draw(str(pid), 28, 24, LIGHT, f())
        draw(str(pid + 1), 28, 24, (252, 233, 79), f(), pressed=True)
    draw_plain("30801", 32, 32, pipette())
    triangle_bar()


if __name__ == "__main__":
    main()
