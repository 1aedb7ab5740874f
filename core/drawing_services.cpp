#include "core/drawing_services.h"

#include "core/shell.h"

namespace {

void none() {}
void none_int(int) {}
void none_colour(const float*) {}
void none_text(const double*, const char*) {}
void none_line(const float*, const float*, int) {}
void none_point(const float*, int) {}
void none_mark_text(const float*, const char*, int) {}
void none_curve(const int32_t*, int) {}
int no_box(const int32_t*, float*) { return 0; }
int no_line(int*, int*, int*, int*, int) { return 0; }
int no_deform(InteractiveDeform&) { return 0; }
int no_marker(const float*) { return 0; }
int no_pick(int*, int*, int) { return 0; }
int32_t* no_surface(int, int, int, int* hits, const int32_t*) {
  if (hits) *hits = 0;
  return nullptr;
}
int no_facet(int, int, FacetHit*) { return 0; }
int no_ray(int, int, float*, float*, float*) { return 0; }
int no_locate(int, int, int, SurfaceLocation*) { return 0; }

const DrawingServices& drawing() { return shell_services().drawing; }

}  // namespace

DrawingServices drawing_services_headless() {
  DrawingServices d{};
  d.clear_temp_curve_set = none;
  d.set_temp_set_draw_mode = none_int;
  d.set_temp_set_keep = none_int;
  d.display_string_begin = none_colour;
  d.display_string_draw = none_text;
  d.display_string_end = none;
  d.display_string_free = none;
  d.set_display_string_keep = none_int;
  d.draw_mark_colour = none_int;
  d.draw_mark_end = none;
  d.draw_mark_line = none_line;
  d.draw_mark_point = none_point;
  d.draw_mark_text = none_mark_text;
  d.draw_curve = none_curve;
  d.draw_curve_done = none;
  d.preview_view_box = [](const float*) {};
  d.model_get_box = no_box;
  d.drag_line_in_view = no_line;
  d.run_interactive_deform = no_deform;
  d.marker_point_add = no_marker;
  d.marker_points_clear = none;
  d.pick_point = no_pick;
  d.pick_surface_at = no_surface;
  d.pick_facet = no_facet;
  d.view_ray = no_ray;
  d.vs_point_locate = no_locate;
  return d;
}

void clear_temp_curve_set() { drawing().clear_temp_curve_set(); }
void set_temp_set_draw_mode(int mode) { drawing().set_temp_set_draw_mode(mode); }
void set_temp_set_keep(int value) { drawing().set_temp_set_keep(value); }
void set_display_string_keep(int value) { drawing().set_display_string_keep(value); }
void display_string_begin(const float colour[3]) { drawing().display_string_begin(colour); }
void display_string_draw(const double position[3], const char* text) {
  drawing().display_string_draw(position, text);
}
void display_string_end() { drawing().display_string_end(); }
void display_string_free() { drawing().display_string_free(); }
void draw_mark_colour_hook(int colour) { drawing().draw_mark_colour(colour); }
void draw_mark_end_hook() { drawing().draw_mark_end(); }
void draw_mark_line_hook(const float a[2], const float b[2], int flag) {
  drawing().draw_mark_line(a, b, flag);
}
void draw_mark_point_hook(const float p[2], int flag) { drawing().draw_mark_point(p, flag); }
void draw_mark_text_hook(const float p[2], const char* text, int flag) {
  drawing().draw_mark_text(p, text, flag);
}
void draw_curve_hook(const int32_t* polyline, int hook) { drawing().draw_curve(polyline, hook); }
void draw_curve_done_hook() { drawing().draw_curve_done(); }
void preview_view_box_hook(const float box[8]) {
  if (drawing().preview_view_box) drawing().preview_view_box(box);
}
int model_get_box(const int32_t* entity, float* tolerance) {
  return drawing().model_get_box(entity, tolerance);
}
int marker_point_add(const float p[3]) { return drawing().marker_point_add(p); }
void marker_points_clear() { drawing().marker_points_clear(); }
int drag_line_in_view(int* x1, int* y1, int* x2, int* y2, int mode) {
  return drawing().drag_line_in_view(x1, y1, x2, y2, mode);
}
int run_interactive_deform(InteractiveDeform& d) { return drawing().run_interactive_deform(d); }
int view_pick_point(int* x, int* y, int cursor_mode) { return drawing().pick_point(x, y, cursor_mode); }
int32_t* pick_surface_at(int x, int y, int kind, int* hits, const int32_t* excluded) {
  return drawing().pick_surface_at(x, y, kind, hits, excluded);
}
int pick_facet(int x, int y, FacetHit* hit) { return drawing().pick_facet(x, y, hit); }
int view_ray(int x, int y, float world[3], float eye[3], float target[3]) {
  return drawing().view_ray(x, y, world, eye, target);
}
int vs_point_locate(int x, int y, int refine, SurfaceLocation* out) {
  return drawing().vs_point_locate(x, y, refine, out);
}
