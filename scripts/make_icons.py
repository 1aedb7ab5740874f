#!/usr/bin/env python3
"""Writes the toolbar pictures, data/icons/<name>.svg: 16x16 line pictures in
one style (dark outlines 1.2 wide, one accent colour, light fills). Run it
after changing a picture here; the build compiles the SVG files in."""
import os
import sys

INK = "#2e3436"
BLUE = "#3465a4"
GREEN = "#4e9a06"
RED = "#cc0000"
ORANGE = "#ce5c00"
PURPLE = "#75507b"
TEAL = "#06989a"
BROWN = "#8f5902"
LIGHT = "#eeeeec"
PALE_BLUE = "#b4cbe6"
PALE_GREEN = "#c5e3a6"
PALE_ORANGE = "#fcd9b0"
PALE_PURPLE = "#ddc8da"


def line(x1, y1, x2, y2, c=INK, w=1.2, dash=None):
    d = f' stroke-dasharray="{dash}"' if dash else ""
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{c}" stroke-width="{w}" '
            f'stroke-linecap="round"{d}/>')


def path(d, c=INK, fill="none", w=1.2, dash=None):
    da = f' stroke-dasharray="{dash}"' if dash else ""
    return (f'<path d="{d}" fill="{fill}" stroke="{c}" stroke-width="{w}" '
            f'stroke-linecap="round" stroke-linejoin="round"{da}/>')


def rect(x, y, w, h, c=INK, fill="none", sw=1.2, dash=None):
    da = f' stroke-dasharray="{dash}"' if dash else ""
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}" stroke="{c}" '
            f'stroke-width="{sw}"{da}/>')


def circle(cx, cy, r, c=INK, fill="none", w=1.2, dash=None):
    da = f' stroke-dasharray="{dash}"' if dash else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{c}" stroke-width="{w}"{da}/>'


def dot(cx, cy, r=1.2, c=INK):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}"/>'


def poly(points, c=INK, fill="none", w=1.2, closed=True):
    pts = " ".join(f"{x},{y}" for x, y in points)
    tag = "polygon" if closed else "polyline"
    return (f'<{tag} points="{pts}" fill="{fill}" stroke="{c}" stroke-width="{w}" '
            f'stroke-linejoin="round" stroke-linecap="round"/>')


# ---- Shapes the pictures share -------------------------------------------

def page(fill=LIGHT):
    return path("M3.5 1.5h6l3 3v10h-9z", fill=fill) + path("M9.5 1.5v3h3")


def cube(x=2.5, y=5.5, s=8, d=3, fill=PALE_BLUE, c=INK, hidden=False, faces=True):
    """An oblique cube: front square at (x, y) of side s, depth offset d."""
    f = fill if faces else "none"
    out = poly([(x, y), (x + d, y - d), (x + s + d, y - d), (x + s, y)], c, f)
    out += poly([(x + s, y), (x + s + d, y - d), (x + s + d, y + s - d), (x + s, y + s)], c, f)
    out += rect(x, y, s, s, c, f)
    if hidden:
        out += path(f"M{x} {y + s}L{x + d} {y + s - d}L{x + s + d} {y + s - d}M{x + d} {y + s - d}V{y - d}",
                    c, w=0.8, dash="1,1")
    return out


def small_cube(x, y, fill=PALE_BLUE):
    return cube(x, y, 5, 2, fill)


def tri(p1, p2, p3, fill=PALE_GREEN, c=INK):
    return poly([p1, p2, p3], c, fill)


def letter(ch, x, y, c=INK, h=5, w=4, sw=1.2):
    """Letters X, Y, Z, V, i drawn as strokes in a box at (x, y)."""
    if ch == "X":
        return path(f"M{x} {y}L{x + w} {y + h}M{x + w} {y}L{x} {y + h}", c, w=sw)
    if ch == "Y":
        return path(f"M{x} {y}L{x + w / 2} {y + h / 2}L{x + w} {y}M{x + w / 2} {y + h / 2}V{y + h}", c, w=sw)
    if ch == "Z":
        return path(f"M{x} {y}H{x + w}L{x} {y + h}H{x + w}", c, w=sw)
    if ch == "V":
        return path(f"M{x} {y}L{x + w / 2} {y + h}L{x + w} {y}", c, w=sw)
    raise ValueError(ch)


def arrow(x1, y1, x2, y2, c=INK, w=1.2, head=2.2):
    import math
    a = math.atan2(y2 - y1, x2 - x1)
    hx1 = x2 - head * math.cos(a - 0.5)
    hy1 = y2 - head * math.sin(a - 0.5)
    hx2 = x2 - head * math.cos(a + 0.5)
    hy2 = y2 - head * math.sin(a + 0.5)
    r = lambda v: round(v, 2)
    return path(f"M{x1} {y1}L{x2} {y2}M{r(hx1)} {r(hy1)}L{x2} {y2}L{r(hx2)} {r(hy2)}", c, w=w)


def pencil(x=9, y=9, c=ORANGE):
    # A pencil from the lower left tip (x, y+6) to the upper right.
    return (path(f"M{x} {y + 6}l1 -3l4.5 -4.5l2 2l-4.5 4.5z", INK, fill=PALE_ORANGE, w=1)
            + line(x + 4.5, y - 1, x + 6.5, y + 1, c, 1))


def badge_x(x=12, y=12, c=RED, s=2.5):
    return path(f"M{x - s} {y - s}L{x + s} {y + s}M{x + s} {y - s}L{x - s} {y + s}", c, w=1.8)


def badge_plus(x=12, y=12, c=GREEN, s=3):
    return path(f"M{x - s} {y}H{x + s}M{x} {y - s}V{y + s}", c, w=1.8)


def badge_check(x=12, y=12, c=GREEN):
    return path(f"M{x - 3} {y}L{x - 1} {y + 2.5}L{x + 3.5} {y - 3}", c, w=1.8)


def eye(cx=8, cy=8, s=1.0, c=INK, pupil=BLUE):
    return (path(f"M{cx - 6 * s} {cy}Q{cx} {cy - 6 * s} {cx + 6 * s} {cy}Q{cx} {cy + 6 * s} {cx - 6 * s} {cy}z",
                 c, fill="#ffffff")
            + circle(cx, cy, 2 * s, c, pupil, w=0.8))


def magnifier(c=INK):
    return circle(6.5, 6.5, 4.5, c, "#ffffff") + line(10, 10, 14.5, 14.5, c, 2)


def window(fill="#ffffff"):
    return rect(1.5, 2.5, 13, 11, INK, fill) + rect(1.5, 2.5, 13, 2.5, INK, PALE_BLUE)


def balloon(fill="#fce94f"):
    return path("M2.5 2.5h11v7h-6l-3 3v-3h-2z", fill=fill)


def patch(fill=PALE_PURPLE):
    """A curved surface patch."""
    return path("M1.5 11.5Q5 8 8 10.5T14.5 9.5L14.5 4.5Q11 3 8 5T1.5 6.5z", fill=fill)


def disc_arrow(cx, cy, r, c=ORANGE):
    """A circular arrow, most of a turn."""
    return (path(f"M{cx + r} {cy}A{r} {r} 0 1 1 {cx} {cy - r}", c, w=1.4)
            + path(f"M{cx - 2} {cy - r - 2}L{cx} {cy - r}L{cx - 2} {cy - r + 2}", c, w=1.4))


# ---- The pictures ---------------------------------------------------------

P = {}

# File and edit (the built-in ones when the desktop gives none).
P["file_new"] = page() + badge_plus(11.5, 11.5)
P["file_open"] = (path("M1.5 3.5h4l1.5 1.5h6v2", fill=PALE_ORANGE)
                  + path("M1.5 3.5v9.5h11l2.5-6h-10.5l-2.5 6", fill="#fcaf3e"))
P["file_close"] = page() + badge_x(11, 11.5)
P["file_save"] = (path("M1.5 1.5h11l2 2v11h-13z", fill=PALE_BLUE) + rect(4, 1.5, 7, 4.5, INK, "#ffffff")
                  + rect(3.5, 9, 9, 5.5, INK, "#ffffff"))
P["edit_cut"] = (circle(4.5, 12, 2.2) + circle(11.5, 12, 2.2) + line(6, 10.5, 11.5, 1.5)
                 + line(10, 10.5, 4.5, 1.5))
P["edit_copy"] = rect(1.5, 1.5, 8, 10, INK, LIGHT) + rect(6.5, 4.5, 8, 10, INK, "#ffffff")
P["edit_paste"] = (rect(2.5, 2.5, 11, 12, INK, "#e9b96e") + rect(5.5, 1.5, 5, 3, INK, LIGHT)
                   + rect(5.5, 6.5, 7, 7, INK, "#ffffff"))
P["edit_delete"] = (path("M3.5 4.5h9l-1 10h-7z", fill=LIGHT) + line(2, 4, 14, 4) + path("M6 4V2h4v2")
                    + line(6.5, 6.5, 7, 12.5, w=1) + line(9.5, 6.5, 9, 12.5, w=1))
P["edit_undo"] = path("M5 3.5L2 6.5L5 9.5M2 6.5h8a4 4 0 0 1 0 8h-3", BLUE, w=1.6)
P["edit_redo"] = path("M11 3.5L14 6.5L11 9.5M14 6.5h-8a4 4 0 0 0 0 8h3", BLUE, w=1.6)
P["orvaset_export"] = (rect(1.5, 3.5, 8, 10, INK, LIGHT) + line(3.5, 6.5, 7.5, 6.5, w=1)
                       + line(3.5, 9, 7.5, 9, w=1) + arrow(7, 8, 14.5, 8, ORANGE, 1.6, 3))

# Viewing.
P["hide_all"] = eye() + line(2.5, 13.5, 13.5, 2.5, RED, 1.8)
P["show_all"] = eye()
P["blink"] = (small_cube(4.5, 7.5) + line(8, 1, 8, 3, ORANGE, 1.4) + line(2, 3, 3.5, 4.5, ORANGE, 1.4)
              + line(14, 3, 12.5, 4.5, ORANGE, 1.4) + line(0.8, 9, 2.6, 9, ORANGE, 1.4)
              + line(15.2, 9, 13.4, 9, ORANGE, 1.4))
P["pan_mode"] = (arrow(8, 8, 8, 1.5, BLUE) + arrow(8, 8, 8, 14.5, BLUE) + arrow(8, 8, 1.5, 8, BLUE)
                 + arrow(8, 8, 14.5, 8, BLUE))
P["fit_all"] = (small_cube(5, 7) + path("M1.5 5V1.5H5M11 1.5h3.5V5M14.5 11v3.5H11M5 14.5H1.5V11", BLUE, w=1.4))
P["zoom_mode"] = magnifier() + arrow(6.5, 6.5, 6.5, 3.5, BLUE, 1, 1.6) + arrow(6.5, 6.5, 6.5, 9.5, BLUE, 1, 1.6)
P["zoom_in"] = magnifier() + path("M4.3 6.5h4.4M6.5 4.3v4.4", BLUE, w=1.4)
P["wireframe"] = cube(2.5, 5.5, 8, 3, fill="none", c=BLUE, hidden=True)
P["shaded"] = (poly([(2.5, 5.5), (5.5, 2.5), (13.5, 2.5), (10.5, 5.5)], "#729fcf", "#729fcf")
               + poly([(10.5, 5.5), (13.5, 2.5), (13.5, 10.5), (10.5, 13.5)], "#204a87", "#204a87")
               + rect(2.5, 5.5, 8, 8, BLUE, BLUE))
P["shaded_wire"] = cube(2.5, 5.5, 8, 3, fill="#729fcf") + line(2.5, 9.5, 10.5, 9.5, w=0.8) + line(6.5, 5.5, 6.5, 13.5, w=0.8)
P["selection_box"] = small_cube(5, 7) + rect(1.5, 1.5, 13, 13, ORANGE, dash="2,1.5")
P["box_mode"] = rect(2.5, 5.5, 8, 8) + path("M2.5 5.5l3-3h8v8l-3 3M10.5 5.5l3-3") + disc_arrow(6.5, 9.5, 2.2, BLUE)

# View directions: an eye's arrow onto a face, with the axis letter.
def from_axis(ch):
    return (rect(1.5, 5.5, 7, 9, INK, PALE_BLUE) + arrow(14.5, 10, 9.5, 10, BLUE, 1.4)
            + letter(ch, 10.5, 1.5, BLUE))


P["view_x"] = from_axis("X")
P["view_y"] = from_axis("Y")
P["view_z"] = from_axis("Z")
P["view_3d"] = (poly([(2.5, 6), (6, 2.5), (14, 3.5), (11, 7)], INK, "#729fcf")
                + poly([(11, 7), (14, 3.5), (13.5, 11), (10.5, 14.5)], INK, "#204a87")
                + poly([(2.5, 6), (11, 7), (10.5, 14.5), (3, 12.5)], INK, PALE_BLUE))

# Windows and colours.
P["display_options"] = (window() + circle(5, 9, 1.8, INK, RED, 0.8) + circle(8, 9, 1.8, INK, GREEN, 0.8)
                        + circle(11, 9, 1.8, INK, BLUE, 0.8))
P["printer_colors"] = (path("M6 1.5h4v4l-2 2l-2-2z", fill=LIGHT) + rect(1.5, 9.5, 13, 1.5, RED, RED, 0.5)
                       + rect(1.5, 11.5, 13, 1.5, GREEN, GREEN, 0.5) + rect(1.5, 13.5, 13, 1.5, BLUE, BLUE, 0.5))
P["selection_window"] = window() + path("M6 6.5v6l1.5-1.5l1.5 3l1-0.5l-1.5-3h2z", fill="#ffffff", w=1)
P["view_window"] = window() + eye(8, 9.5, 0.8)

# Mesh tools.
P["verify"] = tri((1.5, 13.5), (7, 2.5), (11, 11), PALE_BLUE) + badge_check(11.5, 11.5)
P["repair"] = (tri((1.5, 13.5), (7, 2.5), (9, 13.5), PALE_BLUE)
               + path("M14.5 4a3 3 0 0 1 -4 3l-4 4.5l-1.5-1.5l4.5-4a3 3 0 0 1 3-4l-1.5 2l1.5 1.5z",
                      INK, "#babdb6", 1))
P["triangulate"] = (rect(1.5, 2.5, 13, 11, INK, PALE_GREEN) + line(1.5, 13.5, 8, 2.5) + line(8, 2.5, 14.5, 13.5)
                    + line(1.5, 13.5, 14.5, 13.5))
P["edit_triangles"] = tri((1.5, 12.5), (6, 1.5), (10, 9), PALE_BLUE) + pencil(8, 8)
P["rotate_facet"] = (tri((3, 7), (8, 1.5), (13, 5), PALE_BLUE) + line(1, 14.5, 15, 14.5, INK, 1.6)
                     + arrow(8, 7.5, 8, 13, ORANGE, 1.4))

# Display switches.
P["clipping"] = (path("M2.5 6.5l3-3h5v9l-3 3h-5z", fill=PALE_BLUE) + path("M2.5 6.5h5v9M7.5 6.5l3-3")
                 + path("M10.5 1v14", RED, w=1.4, dash="2,1.5"))
P["clip_curves"] = (poly([(1.5, 11), (5, 4.5), (14.5, 4.5), (11, 11)], INK, "#ffffff", 1)
                    + path("M4.5 8.5Q7 5 9.5 7.5T12 8", RED, w=1.6))
P["trim_curves"] = patch() + path("M5 7.5Q7 5.5 10 7.5", ORANGE, w=1.6, dash="1.8,1.2")
P["texture_markers"] = (rect(1.5, 3.5, 13, 11, INK, "#ffffff") + rect(1.5, 3.5, 4.3, 3.7, INK, "#babdb6", 0.5)
                        + rect(10.2, 3.5, 4.3, 3.7, INK, "#babdb6", 0.5) + rect(5.8, 7.2, 4.4, 3.7, INK, "#babdb6", 0.5)
                        + rect(1.5, 10.9, 4.3, 3.6, INK, "#babdb6", 0.5) + rect(10.2, 10.9, 4.3, 3.6, INK, "#babdb6", 0.5)
                        + circle(8, 4, 2.3, RED, "#ef2929") + line(8, 6.3, 8, 9, RED, 1.4))
P["texture_images"] = (rect(1.5, 2.5, 13, 11, INK, "#ffffff") + circle(11, 5.5, 1.5, ORANGE, "#fcaf3e", 0.8)
                       + path("M1.5 13.5l4-5l3 3l2-2l4 4", GREEN, fill=PALE_GREEN))
P["duplicate_tri"] = tri((1.5, 11.5), (6.5, 1.5), (11.5, 11.5), PALE_ORANGE, RED) + tri((4.5, 14.5), (9.5, 4.5), (14.5, 14.5), "none", RED)
P["overlapping_tri"] = (tri((1.5, 13.5), (5.5, 2.5), (11, 13.5), PALE_ORANGE, RED)
                        + tri((5, 13.5), (12, 4.5), (14.5, 13.5), "#f9b98a", RED))
P["intersecting_tri"] = (tri((1.5, 3.5), (14.5, 5.5), (6, 14.5), PALE_ORANGE, RED)
                         + tri((3.5, 13.5), (10, 1.5), (14.5, 12.5), "none", RED))
P["multi_edge_tri"] = (line(8, 2, 8, 14, RED, 1.8) + tri((8, 2), (8, 14), (1.5, 9), PALE_ORANGE)
                       + tri((8, 2), (8, 14), (14.5, 9), PALE_ORANGE) + tri((8, 2), (8, 14), (11, 5.5), "none")
                       + line(8, 2, 8, 14, RED, 1.8))
P["inverted_normal"] = tri((1.5, 6.5), (14.5, 6.5), (8, 14.5), PALE_ORANGE) + arrow(8, 9, 8, 1.5, RED, 1.6)
P["all_errors"] = (tri((1.5, 14), (8, 1.5), (14.5, 14), "#fce94f") + line(8, 6, 8, 10, RED, 1.8)
                   + dot(8, 12, 1, RED))
P["gaps"] = (poly([(1.5, 13.5), (5.5, 2.5), (6.5, 13.5)], INK, PALE_BLUE)
             + poly([(9.5, 2.5), (14.5, 13.5), (10.5, 13.5)], INK, PALE_BLUE)
             + line(6.5, 13.5, 5.5, 2.5, RED, 1.6) + line(9.5, 2.5, 10.5, 13.5, RED, 1.6))
P["thin_walls"] = (rect(6, 1.5, 4, 13, INK, PALE_BLUE) + arrow(1, 8, 5.5, 8, RED, 1.2, 1.8)
                   + arrow(15, 8, 10.5, 8, RED, 1.2, 1.8))

# Dimensions and mark-ups.
P["point_value"] = (line(8, 1, 8, 5, BROWN) + line(8, 11, 8, 15, BROWN) + line(1, 8, 5, 8, BROWN)
                    + line(11, 8, 15, 8, BROWN) + circle(8, 8, 2.5) + dot(8, 8, 1))
P["distance"] = (line(1.5, 3, 1.5, 13) + line(14.5, 3, 14.5, 13) + arrow(8, 8, 2, 8, BROWN, 1.2, 2)
                 + arrow(8, 8, 14, 8, BROWN, 1.2, 2))
P["angle"] = line(2, 14, 14.5, 14) + line(2, 14, 11, 2) + path("M10 14A8 8 0 0 0 6.8 7.6", BROWN, w=1.4)
P["radius"] = circle(8, 8, 6.5) + dot(8, 8, 1) + arrow(8, 8, 12.6, 3.4, BROWN, 1.2, 2.2)
P["markup"] = balloon() + line(4, 4.5, 11, 4.5, w=1) + line(4, 7, 9, 7, w=1)
P["volume"] = (cube(2.5, 5.5, 8, 3, fill="none") + rect(2.5, 9.5, 8, 4, BLUE, PALE_BLUE, 0.8)
               + poly([(10.5, 9.5), (13.5, 6.5), (13.5, 10.5), (10.5, 13.5)], BLUE, "#729fcf", 0.8))
P["model_info"] = circle(8, 8, 6.5, BLUE, "#ffffff") + dot(8, 4.8, 1.1, BLUE) + line(8, 7.5, 8, 12, BLUE, 1.8)
P["copy_info"] = (rect(1.5, 2.5, 10, 12, INK, "#e9b96e") + rect(4, 1.5, 5, 2.5, INK, LIGHT)
                  + circle(10.5, 10.5, 4, BLUE, "#ffffff") + dot(10.5, 8.6, 0.8, BLUE) + line(10.5, 10.2, 10.5, 12.8, BLUE, 1.4))
P["markups_on_off"] = balloon() + eye(11, 11.5, 0.6)
P["delete_markups"] = balloon() + badge_x(12, 12)

# Transformations.
P["move"] = small_cube(1.5, 8.5) + arrow(7, 9, 14.5, 1.5, ORANGE, 1.6, 3)
P["scale"] = (rect(1.5, 8.5, 6, 6, INK, PALE_BLUE) + rect(1.5, 1.5, 13, 13, INK, dash="2,1.5")
              + arrow(7.5, 8.5, 13, 3, ORANGE, 1.6, 3))
P["rotate"] = small_cube(4, 7.5) + disc_arrow(8, 8, 6.5)
P["mirror"] = (tri((1.5, 13.5), (6.5, 13.5), (6.5, 3.5), PALE_BLUE) + tri((14.5, 13.5), (9.5, 13.5), (9.5, 3.5), "none")
               + line(8, 1, 8, 15, ORANGE, 1.2, "2,1.5"))
P["fix_point"] = circle(8, 8, 5, ORANGE) + line(8, 1, 8, 15) + line(1, 8, 15, 8) + dot(8, 8, 1.6, ORANGE)
P["show_fix_point"] = circle(5.5, 5.5, 3.5, ORANGE) + line(5.5, 1, 5.5, 10) + line(1, 5.5, 10, 5.5) + eye(11, 11.5, 0.6)

# Curves.
P["free_curve"] = (path("M1.5 13Q4 1 8 8T14.5 3", PURPLE, w=1.6) + rect(0.5, 12, 2, 2, INK, "#ffffff", 0.8)
                   + rect(7, 7, 2, 2, INK, "#ffffff", 0.8) + rect(13.5, 2, 2, 2, INK, "#ffffff", 0.8))
P["polygon"] = poly([(1.5, 13.5), (5, 4), (10, 10), (14.5, 2.5)], PURPLE, closed=False, w=1.6) + "".join(
    dot(x, y, 1.3) for x, y in [(1.5, 13.5), (5, 4), (10, 10), (14.5, 2.5)])
P["n_sided"] = poly([(8, 1.5), (14, 5), (14, 11), (8, 14.5), (2, 11), (2, 5)], PURPLE, "#ffffff", 1.6)
P["circle"] = circle(8, 8, 6.3, PURPLE, w=1.6) + dot(8, 8, 1.2)
P["arc"] = path("M2 12A7 7 0 0 1 14 12", PURPLE, w=1.6) + dot(2, 12, 1.3) + dot(14, 12, 1.3) + dot(8, 12, 0.9)
P["offset_curve"] = path("M1.5 12Q8 0 14.5 12", PURPLE, w=1.6) + path("M4.5 14Q8 6 11.5 14", PURPLE, w=1, dash="1.8,1.2")
P["edit_polygon"] = poly([(1.5, 13), (4, 3), (8.5, 7)], PURPLE, closed=False, w=1.6) + pencil(8, 8)
P["image_template"] = (rect(1.5, 2.5, 13, 11, INK, "#ffffff") + path("M1.5 13.5l4-5l3 3l2-2l4 4", GREEN, fill=PALE_GREEN)
                       + path("M2.5 6Q8 1 13.5 6", PURPLE, w=1.4))

# Surfaces.
P["primitive"] = (path("M2 4.5v7a3 1.5 0 0 0 6 0v-7", fill=PALE_PURPLE) + path("M2 4.5a3 1.5 0 0 0 6 0a3 1.5 0 0 0 -6 0", fill="#ffffff")
                  + circle(11.5, 10.5, 3.5, INK, PALE_PURPLE))
P["extrude"] = (path("M1.5 13.5Q4 9 7 11.5", PURPLE, w=1.6) + path("M7 11.5l6.5-7M1.5 13.5l6.5-7Q10.5 2 13.5 4.5", INK, w=1)
                + arrow(4.5, 10, 11, 3, ORANGE, 1.4, 2.2))
P["revolve"] = (line(2.5, 1, 2.5, 15, INK, 1, "2,1.5") + path("M2.5 2.5Q9 5 6 8T2.5 13.5", PURPLE, w=1.6)
                + path("M6 8a5 2.5 0 1 1 8 0", ORANGE, w=1.2) + arrow(14, 8, 13.2, 10, ORANGE, 1.2, 1.8))
P["skin"] = (path("M2 4Q4 1 6 4T10 4", PURPLE, w=1.4) + path("M5 13Q8 10 11 13T14.5 13", PURPLE, w=1.4)
             + path("M2 4L5 13M10 4L14.5 13", INK, w=1) + path("M4 8.5Q7 5.5 11.5 8.5", INK, w=0.8, dash="1.5,1"))
P["fit_to_curves"] = (path("M1.5 5Q8 1 14.5 5M1.5 13Q8 9 14.5 13", PURPLE, w=1.6)
                      + path("M1.5 5V13M6 3.2V11.2M10 3.2V11.2M14.5 5V13", INK, w=0.8))
P["build_surface"] = (poly([(1.5, 12.5), (4.5, 3.5), (14.5, 3.5), (11.5, 12.5)], PURPLE, PALE_PURPLE, 1.4)
                      + path("M4.8 12.5L7.8 3.5M8.2 12.5L11.2 3.5M2.5 9.5H12.5M3.5 6.5H13.5", PURPLE, w=0.8))
P["section"] = patch() + path("M8 1V15", ORANGE, w=1.4) + dot(8, 7.5, 1.4, ORANGE)
P["silhouette"] = (path("M3 14.5Q1 8 5 6Q4 2 8 1.5Q12 2 11 6Q15 8 13 14.5z", INK, "#babdb6")
                   + path("M3 14.5Q1 8 5 6Q4 2 8 1.5Q12 2 11 6Q15 8 13 14.5z", PURPLE, w=1.6))

# Trims, unions, blends.
P["trim_curve_surface"] = patch() + path("M3 3Q8 14 13 3", RED, w=1.4) + badge_x(13.5, 13.5, RED, 1.8)
P["trim_surface_surface"] = (poly([(1.5, 10.5), (6, 5), (14.5, 5), (10, 10.5)], INK, PALE_PURPLE, 1)
                             + poly([(5.5, 14.5), (5.5, 1.5), (10.5, 3.5), (10.5, 14.5)], INK, "#c4a0bf", 1)
                             + line(5.5, 8, 10.5, 8, RED, 1.6))
P["trim_surface_all"] = (patch() + path("M4 2v12M8 2v12M12 2v12", RED, w=1.2, dash="2,1.2"))
P["union_all"] = circle(6, 8, 4.5, PURPLE, PALE_PURPLE) + circle(10, 8, 4.5, PURPLE, PALE_PURPLE) + path(
    "M8 4A4.5 4.5 0 0 1 8 12", PALE_PURPLE, w=1.6)
P["rolling_ball"] = (path("M1.5 2V14.5H14", INK, w=1.6) + path("M1.5 7A7.5 7.5 0 0 0 9 14.5", PURPLE, w=1.6)
                     + circle(6.5, 9.5, 3, ORANGE, w=1))
P["variable_blend"] = (path("M1.5 2V14.5H14", INK, w=1.6) + path("M1.5 5Q3 13 14 14.5", PURPLE, w=1.6)
                       + path("M1.5 10Q5 13 7 14.5", PURPLE, w=1, dash="1.5,1"))
P["untrim"] = (rect(1.5, 1.5, 13, 13, PURPLE, PALE_PURPLE) + circle(7, 7, 3.5, INK, "#ffffff", 1, "1.5,1")
               + badge_x(12, 12, RED, 2.2))

# Rendering.
P["materials"] = circle(8, 8, 6.5, INK, "#729fcf") + circle(5.5, 5.5, 1.8, "#ffffff", "#ffffff", 0.5)
P["lights"] = (path("M5 10.5Q2.5 8 3 5.5A5 5 0 0 1 13 5.5Q13.5 8 11 10.5v1.5H5z", INK, "#fce94f")
               + line(5.5, 13.5, 10.5, 13.5) + line(6.5, 15, 9.5, 15))
P["scene"] = (poly([(1.5, 14.5), (4.5, 10.5), (14.5, 10.5), (11.5, 14.5)], INK, PALE_GREEN, 1)
              + small_cube(5, 5.5) + circle(2.5, 3, 1.5, ORANGE, "#fce94f", 0.8))
P["textures"] = (rect(1.5, 1.5, 13, 13, INK, "#ffffff") + rect(1.5, 1.5, 4.3, 4.3, INK, ORANGE, 0.5)
                 + rect(10.2, 1.5, 4.3, 4.3, INK, ORANGE, 0.5) + rect(5.8, 5.8, 4.4, 4.4, INK, ORANGE, 0.5)
                 + rect(1.5, 10.2, 4.3, 4.3, INK, ORANGE, 0.5) + rect(10.2, 10.2, 4.3, 4.3, INK, ORANGE, 0.5))
P["scene_edit"] = (poly([(1.5, 12.5), (4.5, 8.5), (12.5, 8.5), (9.5, 12.5)], INK, PALE_GREEN, 1)
                   + small_cube(3, 3.5) + pencil(8, 8))
P["render"] = (circle(5.5, 10, 4.5, INK, "#729fcf") + circle(4, 8.5, 1.2, "#ffffff", "#ffffff", 0.5)
               + line(10, 1.5, 14.5, 1.5, ORANGE, 1.4) + line(10.5, 4, 15, 2.5, ORANGE, 1.4)
               + line(9, 5.5, 14.5, 5.5, ORANGE, 1.4))


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">\n'
            + body.replace("/><", "/>\n<") + "\n</svg>\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "icons")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        if name.endswith(".svg") and name[:-4] not in P:
            os.remove(os.path.join(out, name))
    for name, body in sorted(P.items()):
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8", newline="\n") as f:
            f.write(svg(body))
    print(f"{len(P)} pictures in {os.path.normpath(out)}")


if __name__ == "__main__":
    main()
