#include "curveedit/drawing.h"

#include "curveedit/painter.h"

int32_t highlight_curve = -1;
int32_t highlight_point = 0;

int redraw_views(int /*erase*/) { return view_count(); }
void draw_point_marker(EditorWindow, int32_t, int32_t, int32_t) {}
void draw_view_frame(int) {}
void DrawLock(EditorWindow, int, int, int, float) {}
void show_horizontal_guide(EditorWindow, int, int) {}
void show_vertical_guide(EditorWindow, int, int) {}
void show_angle_guide(EditorWindow, int, int, float, int) {}
void hide_guides() {}
int DoBand(EditorWindow) { return 0; }
void draw_fixed_point_marker(int, int) {}
void draw_grid(int) {}
void draw_marker_box(int, int, int, float, float, float, int, int, float, float, float) {}
void draw_highlight_marker(int, int32_t, int) {}
void draw_curve_points(int, int32_t, int) {}
void draw_control_polygon(int, int32_t, int) {}
void draw_spline(int, int32_t, int) {}
void draw_knots(int, int32_t, int) {}
void draw_curvature_comb(int, int32_t) {}
void paint_view(int) {}
int paint_window(EditorWindow) { return 1; }
