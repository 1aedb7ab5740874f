// What the curve and surface code asks of the views' drawing: the temporary
// curve set, texts at 3D positions, marks, the model's display tolerance,
// and the rubber-band and deform input of the view. The views install these
// as part of the shell services (core/shell.h); the headless ones do
// nothing and answer 0.
#pragma once

#include <cstdint>

// In and out values of an interactive deformation in the view.
struct InteractiveDeform {
  int axis = 3;              // axis of the deformation, 1 x .. 3 z
  int32_t* record = nullptr; // record shown deformed while the mouse drags
  int mode = 0;              // 10 twist, 11 taper, 12 bend, 13 stretch
  float box[6] = {0, 0, 0, 0, 0, 0};  // xmin, ymin, zmin, xmax, ymax, zmax
  double angle = 0;          // twist in radians, bend in degrees
  double factors[3] = {1, 1, 1};      // taper factors
  int second_axis = 0;       // the axis a bend goes round
  float position[3] = {0, 0, 0};
  double distance = 0;       // stretch distance
};

// The triangle of a triangle model under a window point.
struct FacetHit {
  int kind = 0;                // 201 FACE record, 210 ICSURF triangle, 0 nothing hit
  int32_t* record = nullptr;   // the FACE record or the ICSURF object
  double point[3] = {};        // the hit point
  double corners[3][3] = {};   // the triangle's corners in their stored order
};

// A point located on a surface or a triangle model of the view.
struct SurfaceLocation {
  int32_t* record = nullptr;   // the SURFACE record, the FACE record or the ICSURF object
  float point[3] = {};
  float normal[3] = {};        // unit, not reversed
  float u = 0, v = 0;          // surfaces: patch units, u along the rows
  double triangle[3][3] = {};  // triangle models: the hit triangle's corners
  int window[2] = {};          // the window point (y from the top) to refine from
};

struct DrawingServices {
  // Empties the temporary curve set and stops drawing it, unless it is kept.
  void (*clear_temp_curve_set)();
  // 0 not drawn, 1 normal, 8 section markers.
  void (*set_temp_set_draw_mode)(int mode);
  // The keep flag becomes value + 1.
  void (*set_temp_set_keep)(int value);
  // Texts in the view: begin with a colour, draw at 3D raster positions,
  // end (shown), free (unless kept; the keep flag becomes value + 1).
  void (*display_string_begin)(const float colour[3]);
  void (*display_string_draw)(const double position[3], const char* text);
  void (*display_string_end)();
  void (*display_string_free)();
  void (*set_display_string_keep)(int value);
  // Marker points of the view: add answers 0 when 497 are held already.
  int (*marker_point_add)(const float p[3]);
  void (*marker_points_clear)();
  // Marks at 2D points.
  void (*draw_mark_colour)(int colour);
  void (*draw_mark_end)();
  void (*draw_mark_line)(const float a[2], const float b[2], int flag);
  void (*draw_mark_point)(const float p[2], int flag);
  void (*draw_mark_text)(const float p[2], const char* text, int flag);
  // 3D polylines shown for a moment (normal arrows, marching steps): hook 0
  // or 1 of a run that draw_curve_done closes.
  void (*draw_curve)(const int32_t* polyline, int hook);
  void (*draw_curve_done)();
  // The source and target boxes (x0, y0, x1, y1 each) of a preview about to
  // be drawn, for the view's set-up.
  void (*preview_view_box)(const float box[8]);
  // The display tolerance of the entity's model: 1, or 0 with nothing
  // written for a root or when there is no view.
  int (*model_get_box)(const int32_t* entity, float* tolerance);
  // A line dragged in the view: its window end points and 1; 0 when none
  // was dragged.
  int (*drag_line_in_view)(int* x1, int* y1, int* x2, int* y2, int mode);
  // The deformation dragged in the view: 1 when it ended with the mouse, 0
  // when it ended with a key or there is no view (the numeric dialog is
  // wanted then).
  int (*run_interactive_deform)(InteractiveDeform& d);
  // The modal pick (commands/pick_loop.h) with one of two cursors: 1 left
  // press, 3 right release, 5 key, with x, y the window point; 0 cancelled.
  int (*pick_point)(int* x, int* y, int cursor_mode);
  // The nearest SURFACE-class record under the window point other than
  // excluded; hits gets the pass's hit count when given.
  int32_t* (*pick_surface_at)(int x, int y, int kind, int* hits, const int32_t* excluded);
  // The nearest triangle of a shown triangle model under the window point:
  // 1 with hit filled, else 0.
  int (*pick_facet)(int x, int y, FacetHit* hit);
  // The window point (y from the top) mapped into the model at the view's
  // front plane, and the active camera's eye and target: 1, or 0 without a
  // view.
  int (*view_ray)(int x, int y, float world[3], float eye[3], float target[3]);
  // The point under the window point on a surface or triangle model: 2
  // located, 1 located roughly (call again from out->window with refine
  // set: with Alt held a triangle's hit moves to its nearest corner), 0
  // nothing there.
  int (*vs_point_locate)(int x, int y, int refine, SurfaceLocation* out);
};

DrawingServices drawing_services_headless();

// Entry points with the names the curve and surface code uses.
void clear_temp_curve_set();
void set_temp_set_draw_mode(int mode);
void set_temp_set_keep(int value);
void set_display_string_keep(int value);
void display_string_begin(const float colour[3]);
void display_string_draw(const double position[3], const char* text);
void display_string_end();
void display_string_free();
void draw_mark_colour_hook(int colour);
void draw_mark_end_hook();
void draw_mark_line_hook(const float a[2], const float b[2], int flag);
void draw_mark_point_hook(const float p[2], int flag);
void draw_mark_text_hook(const float p[2], const char* text, int flag);
void draw_curve_hook(const int32_t* polyline, int hook);
void draw_curve_done_hook();
void preview_view_box_hook(const float box[8]);
int model_get_box(const int32_t* entity, float* tolerance);
int drag_line_in_view(int* x1, int* y1, int* x2, int* y2, int mode);
int marker_point_add(const float p[3]);
void marker_points_clear();
int run_interactive_deform(InteractiveDeform& d);
int view_pick_point(int* x, int* y, int cursor_mode);
int32_t* pick_surface_at(int x, int y, int kind, int* hits, const int32_t* excluded);
int pick_facet(int x, int y, FacetHit* hit);
int view_ray(int x, int y, float world[3], float eye[3], float target[3]);
int vs_point_locate(int x, int y, int refine, SurfaceLocation* out);
