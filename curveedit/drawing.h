// The curve editor's pictures over the views: curves, control polygons,
// point markers, knots, curvature combs, the grid, the fixed point, the view
// frames, and the transient feedback of interaction (guide lines, the band,
// dragged curves, the dragged fixed point). Everything goes through
// ce_painter(); window pixels, y down.
//
// A flag argument: 0 draws the picture transient (drawing it again removes
// it), 1 normal.
#pragma once

#include <cstdint>

#include "curveedit/editor_state.h"

// redraw_views (editor_state.h): every window of the views invalidated once;
// the number of views.

// Red for the active view, white for the others.
void draw_view_frame(int view);

// One dashed guide line across the active view's window, transient: kind 1
// horizontal at y, 2 vertical at x, 0 through (x, y) at the angle (radians,
// y down). Another window: "Topwindow error in DrawLock", nothing drawn.
void DrawLock(EditorWindow window, int kind, int x, int y, float angle);
// Show (shown not 0) or hide the guide; the same arguments again change
// nothing. A null window with zeros hides it.
void show_horizontal_guide(EditorWindow window, int y, int shown);
void show_vertical_guide(EditorWindow window, int x, int shown);
void show_angle_guide(EditorWindow window, int x, int y, float angle, int shown);
// Hides the three guides.
void hide_guides();

// Draws (or, drawn before, removes) the band of band_state / band_points in
// the window (null: the window it was last drawn in). 0.
int DoBand(EditorWindow window);
// The window the band was last drawn in.
extern EditorWindow band_window;

void draw_fixed_point_marker(int view, int flag);
// No grid for a step <= 0 or under 2 pixels.
void draw_grid(int view);
// At a pixel: a filled square of half size fill (when above 0), an outline
// of half size outline (when above 0) and line width (1 below 2).
void draw_marker_box(int x, int y, int fill, float fill_red, float fill_green, float fill_blue,
                     int outline, int line_width, float red, float green, float blue);
// draw_point_marker (editor_state.h): the marker of one point after its
// selection changed.
void draw_highlight_marker(int view, int32_t curve, int index);

void draw_curve_points(int view, int32_t curve, int flag);
void draw_control_polygon(int view, int32_t curve, int flag);
void draw_spline(int view, int32_t curve, int flag);
void draw_knots(int view, int32_t curve, int flag);
void draw_curvature_comb(int view, int32_t curve);

// The point shown by the point values dialog (curve index, entry); none
// while the curve is negative.
extern int32_t highlight_curve;
extern int32_t highlight_point;

// The paint of one view: grid, curves with their pictures, the highlight,
// the fixed point, the frame. Normal mode.
void paint_view(int view);
// The paint of every view of the window. 1.
int paint_window(EditorWindow window);
