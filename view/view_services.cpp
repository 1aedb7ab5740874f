#include "view/view_services.h"

#include "core/core_hooks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/rubber_band.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "model/display_tolerance.h"
#include "model/model_buffer.h"
#include "view/display_strings.h"
#include "view/display_values.h"
#include "view/interactive_deform.h"
#include "view/scene.h"
#include "view/section_markers.h"
#include "view/surface_locate.h"
#include "view/view_camera.h"
#include "view/view_mouse.h"

namespace {

std::vector<int> g_temp_set;  // tags of the temporary display set
int g_temp_draw_mode = 0;
int g_temp_keep = 0;
constexpr std::size_t kMarkerMax = 497;
std::vector<std::array<float, 3>> g_markers;

void clear_unless_kept() {
  if (g_temp_keep) return;
  temp_set_clear();
}
void set_draw_mode(int mode) { g_temp_draw_mode = mode; }
void set_keep(int value) { g_temp_keep = value + 1; }

}  // namespace

void release_model_buffers() {
  temp_set_clear();
  free_model_arenas();
}

int add_curve_to_temp_set(const int32_t* curve) {
  const int tag = taglist_add(curve);
  if (!tag) return 0;
  g_temp_set.push_back(tag);
  g_temp_draw_mode = 1;
  return 1;
}

std::size_t temp_set_count() { return g_temp_set.size(); }

int32_t* temp_set_curve(std::size_t i) {
  return i < g_temp_set.size() ? taglist_get(g_temp_set[i]) : nullptr;
}

void temp_set_clear() {
  for (int tag : g_temp_set) taglist_remove(tag);
  g_temp_set.clear();
  g_temp_draw_mode = 0;
}

int view_marker_point_add(const float p[3]) {
  if (g_markers.size() >= kMarkerMax) return 0;
  g_markers.push_back({p[0], p[1], p[2]});
  show_marker_crosses();
  return 1;
}

void view_marker_points_clear() { g_markers.clear(); }
std::size_t view_marker_count() { return g_markers.size(); }
const float* view_marker_point(std::size_t i) { return i < g_markers.size() ? g_markers[i].data() : nullptr; }

int temp_set_draw_mode() { return g_temp_draw_mode; }
int temp_set_keep() { return g_temp_keep; }

int view_model_get_box(const int32_t* entity, float* tolerance) {
  return model_display_tolerance(entity, display_values().shading_accuracy, tolerance);
}

// The active pane as the surface commands see it: the camera's eye minus its
// target, the standard view as the transforms see it, the viewport in window
// pixels from the top and the world window the view published for the pane.
void view_active_pane_view(ActivePaneView& out) {
  const ViewPanes& v = view_panes();
  const int p = std::clamp(v.active_pane, 0, 4);
  const PaneCamera& c = v.camera[static_cast<std::size_t>(p)];
  for (std::size_t k = 0; k < 3; ++k) out.direction[k] = static_cast<float>(c.eye[k] - c.target[k]);
  out.standard_view = p == 0             ? current_view_kind
                      : p == free_pane() ? -1
                                         : v.view_kind[static_cast<std::size_t>(p)];
  const auto& vp = v.viewport[static_cast<std::size_t>(p)];
  const float h = static_cast<float>(v.height);
  const float viewport[4] = {vp[0], h - vp[3], vp[2], h - vp[1]};
  std::copy(viewport, viewport + 4, out.viewport);
  std::copy(core_pane_world_window[p], core_pane_world_window[p] + 4, out.world);
}

void install_view_drawing_services() {
  core_hooks().noop_callback = noop_callback;
  DrawingServices& d = shell_services().drawing;
  d.clear_temp_curve_set = clear_unless_kept;
  d.set_temp_set_draw_mode = set_draw_mode;
  d.set_temp_set_keep = set_keep;
  d.display_string_begin = display_strings_begin;
  d.display_string_draw = display_strings_draw;
  d.display_string_end = display_strings_end;
  d.display_string_free = display_strings_free;
  d.set_display_string_keep = display_strings_keep;
  d.model_get_box = view_model_get_box;
  d.drag_line_in_view = view_drag_line;
  d.run_interactive_deform = view_run_interactive_deform;
  shell_services().surface_dialogs.active_pane_view = view_active_pane_view;
  set_rubber_band_drag(view_rubber_band_drag);
  d.marker_point_add = view_marker_point_add;
  d.marker_points_clear = view_marker_points_clear;
  install_surface_locate_services();
}

void noop_callback() {}
