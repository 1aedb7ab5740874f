// Drawing the transform previews and pick markers over the 3D view, in every
// visible pane at once, without redrawing the scene. Everything is drawn in
// invert mode: a line drawn again is gone. A projection step stores the pane
// pixels of its own object; the drawing routines draw from what is stored,
// so drawing a preview a second time removes it.
#pragma once

#include <array>

using PanePoint = std::array<double, 3>;  // pixel x, pixel y, depth
using PanePixel = std::array<int, 2>;

// The world geometry the previews show (filled by the drag preview and the
// modes).
struct PreviewShapes {
  // Box corners: 0 (x0, y0, z0), 1 (x1, y0, z0), 2 (x1, y1, z0), 3 (x0, y1,
  // z0), 4-7 the same at z1.
  double working[8][3] = {};
  double reference[8][3] = {};
  double mirrored[8][3] = {};
  // Rotation hands: points 0-2 of the working and of the reference hand.
  double working_hand[3][3] = {};
  double reference_hand[3][3] = {};
  double arrow[2][3] = {};
  // Fix-point axis lines X, Y, Z: two ends each.
  double axis_lines[3][2][3] = {};
  // User-plane gizmo: grid points G0-G8, then the ends of the long U, V and
  // N lines (-4000 and +4000 along the axis).
  double gizmo[9][3] = {};
  double long_lines[3][2][3] = {};
  // The rotation axis setting of the drag (1 and 2 choose hand point 2) and
  // the mirror pivot mode with the shown fix point (mode 2 and the fix point
  // at a reference corner leave the arrow's shaft out).
  int rotate_axis_kind = 0;
  int mirror_pivot_mode = 0;
  double shown_fixpoint[3] = {};
};

// Pixels of the previews per pane, as last projected.
struct PreviewPixels {
  PanePoint working[5][8];
  PanePoint reference[5][8];
  PanePoint mirrored[5][8];
  PanePoint working_hand[5][3];
  PanePoint reference_hand[5][3];
  PanePoint arrow[5][2];
  PanePoint axis_lines[5][3][2];
  PanePoint gizmo[5][9];
  PanePoint long_lines[5][3][2];
};

PreviewShapes& preview_shapes();
PreviewPixels& preview_pixels();
void preview_draw_reset();

// Projection steps: each stores its own object's pane pixels.
void project_box_corners(const double corners[8][3], PanePoint out[5][8]);
void project_working_box();
void project_reference_box();
void project_mirrored_box();
void project_rotation_hands();
void project_mirror_arrow();
void project_fixpoint_axis_lines();
void project_plane_gizmo();

// Pane clip rectangles from the panes' viewports, from a drag's button down
// to its button up.
void create_pane_clip_regions();
void delete_pane_clip_regions();
int pane_clip_regions_exist();
// Clips the following lines to the pane (panes 0-4, while the regions
// exist); clear_pane_clip removes the clip.
void select_pane_clip(int pane);
void clear_pane_clip();

// The segments (a, b)-(c, d) and (e, f)-(g, h) are equal, either way round.
bool same_segment(int a, int b, int c, int d, int e, int f, int g, int h);

void draw_preview_box();
void draw_rotation_preview();
void draw_mirror_preview();
void draw_mirror_arrow();
// Shaft from (x0, y0) to (x1, y1) unless no_shaft, and two barbs at the end.
void draw_arrow(int x0, int y0, int x1, int y1, int length, int half_width, int no_shaft);
void draw_fixpoint_axis_lines(int draw_x, int draw_y, int draw_z);
void draw_plane_gizmo(int draw_u, int draw_v, int draw_n);

// Pick markers at one pixel position per pane, in every visible pane, with
// no clip.
void draw_point_squares(const PanePixel at[5]);
void draw_point_crosses(const PanePixel at[5]);
void draw_pane_segments(const PanePixel first[5], const PanePixel second[5]);
// One line, drawn only in the single-view layout.
void draw_single_view_line(int x0, int y0, int x1, int y1);
