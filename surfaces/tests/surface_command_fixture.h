// A model in the main model buffer for the surface command tests: the curve
// and surface services installed, the message catalogue open, message boxes
// recorded and the surface dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "curves/sweep_context.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/surfaces_init.h"

// What the fake dialogs answer and what they were offered.
struct DialogScript {
  bool ok = true;
  int method = 2, side = 1, caps = -1, faceted = -1, remove = -1;  // answers; -1 the preset
  int offered_caps = 0, offered_faceted = 0, offered_remove = 0, offered_graphic = 0;
  int direction = 0;    // answer; 0 the preset
  float distance = -1;  // answer; below 0 the preset
  int offered_direction = 0;
  float offered_distance = 0;
  int axis = 0;  // silhouette axis answer; 0 the preset
  int offered_axis = 0;
  int axis_calls = 0;
  // Build: the "Surface Build" answers (-2 keeps the preset), the pipe
  // scale (below 0 the preset), the step dialog's answers in turn (then
  // "Done"), the section set watched at each step and what was seen.
  int build_scaling = -2, build_orientation = -2, build_section_at = -2;
  float build_spin = 0, pipe_scale = -1;
  int build_calls = 0, pipe_calls = 0;
  std::vector<int> steps;
  std::vector<int> step_last_states, step_word9;
  std::ptrdiff_t watched_set = -1;
  ActivePaneView view;
  int line[4] = {0, 0, 0, 0};
  bool dragged = true;
  std::vector<std::string> boxes;
};

inline DialogScript& script() {
  static DialogScript s;
  return s;
}

namespace command_fakes {

inline int extrude_dialog(int* method, int graphic, int* side, int* caps, int* faceted,
                          int* remove) {
  DialogScript& s = script();
  s.offered_caps = *caps, s.offered_faceted = *faceted, s.offered_remove = *remove;
  s.offered_graphic = graphic;
  if (!s.ok) return 0;
  *method = s.method, *side = s.side;
  *caps = s.caps >= 0 ? s.caps : *caps < 0 ? 0 : *caps;
  *faceted = s.faceted >= 0 ? s.faceted : *faceted < 0 ? 0 : 1;
  *remove = s.remove >= 0 ? s.remove : *remove < 0 ? 0 : *remove;
  return 1;
}

inline int direction_dialog(int* direction, float* distance) {
  DialogScript& s = script();
  s.offered_direction = *direction, s.offered_distance = *distance;
  if (s.direction) *direction = s.direction;
  if (s.distance >= 0) *distance = s.distance;
  return s.ok ? 1 : 0;
}

inline int axis_dialog(int* axis) {
  DialogScript& s = script();
  ++s.axis_calls;
  s.offered_axis = *axis;
  if (s.axis) *axis = s.axis;
  return s.ok ? 1 : 0;
}

inline void view(ActivePaneView& out) { out = script().view; }

inline int build_dialog(int* caps, int* faceted, int* refine, int* scaling, int* orientation,
                        int* section_at, float* spin) {
  DialogScript& s = script();
  ++s.build_calls;
  if (!s.ok) return 0;
  for (int* v : {caps, faceted, refine}) *v = *v < 0 ? 0 : *v;
  *scaling = s.build_scaling != -2 ? s.build_scaling : *scaling < 0 ? 0 : *scaling;
  *orientation = s.build_orientation != -2 ? s.build_orientation
                 : *orientation < 0        ? 0
                                           : *orientation;
  *section_at = s.build_section_at != -2 ? s.build_section_at : *section_at < 0 ? 0 : *section_at;
  *spin = s.build_spin;
  return 1;
}

inline int pipe_dialog(float* scale, int* caps, int* faceted, int* refine) {
  DialogScript& s = script();
  ++s.pipe_calls;
  if (!s.ok) return 0;
  if (s.pipe_scale >= 0) *scale = s.pipe_scale;
  for (int* v : {caps, faceted, refine}) *v = *v < 0 ? 0 : *v;
  return 1;
}

inline int step_dialog(int last_state, int* state) {
  DialogScript& s = script();
  s.step_last_states.push_back(last_state);
  if (s.watched_set >= 0) s.step_word9.push_back(get_section_word9(model_buffer + s.watched_set));
  const std::size_t k = s.step_last_states.size() - 1;
  *state = k < s.steps.size() ? s.steps[k] : 3;
  return 1;
}

inline int drag(int* x1, int* y1, int* x2, int* y2, int) {
  const DialogScript& s = script();
  *x1 = s.line[0], *y1 = s.line[1], *x2 = s.line[2], *y2 = s.line[3];
  return s.dragged ? 1 : 0;
}

inline int box(const char* text) {
  script().boxes.emplace_back(text);
  return 1;
}

}  // namespace command_fakes

class SurfaceCommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
    surfaces_init();
    sweep_context_reset();
    ::setenv("RV_MSGDIR", RV_MSG_DIR, 1);
    ASSERT_EQ(open_msg_catalogue(nullptr), 1);
    script() = DialogScript{};
    ShellServices s = shell_services_headless();
    s.msg_box_warn = command_fakes::box;
    s.msg_box_ok = command_fakes::box;
    s.surface_dialogs.extrude_surface_dialog = command_fakes::extrude_dialog;
    s.surface_dialogs.extrude_direction_dialog = command_fakes::direction_dialog;
    s.surface_dialogs.run_silhouette_direction_dialog = command_fakes::axis_dialog;
    s.surface_dialogs.active_pane_view = command_fakes::view;
    s.surface_dialogs.run_surface_build_dialog = command_fakes::build_dialog;
    s.surface_dialogs.run_pipe_dialog = command_fakes::pipe_dialog;
    s.surface_dialogs.run_build_step_dialog = command_fakes::step_dialog;
    s.surface_dialogs.run_build_step_dialog_silhouette = command_fakes::step_dialog;
    s.drawing.drag_line_in_view = command_fakes::drag;
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_reset();
    msg_catalogue_reset();
    msgout_reset();
    sweep_context_reset();
    core_hooks_reset();
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
    core_memory_reset();
  }

  // The catalogue text of message n, as shown.
  static std::string text_of(int n) {
    std::string t = get_msg_current(n) ? get_msg_current(n) : "";
    if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return t;
  }
  static bool shown(int n) {
    const auto& b = script().boxes;
    return !text_of(n).empty() && !b.empty() && b.back() == text_of(n);
  }

  static Words rec(int32_t listtype, int32_t subtype) {
    Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
    init_record(w.data(), listtype, subtype);
    return w;
  }
  // A new GROUP appended to the model; its word offset.
  static std::ptrdiff_t add_group() {
    return lastinsert(nullptr, model_buffer, rec(NODE, GROUP).data()) - model_buffer;
  }
  // Appends a record to the list at word offset `list`; the new record's offset.
  static std::ptrdiff_t add(std::ptrdiff_t list, const Words& w) {
    int32_t* at = lastinsert(model_buffer + list, model_buffer, w.data());
    EXPECT_NE(at, nullptr);
    return at ? at - model_buffer : -1;
  }
  // An empty curve set of the subtype named `name`.
  static Words curve_set(int32_t subtype, const char* name) {
    Words w = rec(NODE, subtype);
    set_record_name(w.data(), name);
    return w;
  }
  static int32_t* at(std::ptrdiff_t off) { return model_buffer + off; }
};

// A closed uniform B-spline circle (BSP_CURV3, first three points repeated)
// of radius r about (cx, cy) at height z.
inline Words bspline_circle(float r, float z, int n = 8, float cx = 0, float cy = 0) {
  std::vector<float> xs;
  for (int k = 0; k < n + 3; ++k) {
    const double a = 2 * M_PI * (k % n) / n;
    xs.insert(xs.end(), {float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), z});
  }
  return point_list(BSP_CURV3, PDATA, 12, xs);
}
