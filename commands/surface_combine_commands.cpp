#include "commands/surface_combine_commands.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/command_ids.h"
#include "app/macros.h"
#include "commands/curve_commands.h"
#include "commands/curve_pick.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/finders.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/record_state_tests.h"
#include "model/model_list.h"
#include "model/ops/surface_pair_trim.h"
#include "model/ops/surface_trim_curve.h"
#include "model/ops/surface_trim_dialogs.h"
#include "view/curve_display.h"
#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/scene.h"
#include "view/redraw.h"
#include "view/view_camera.h"
#include "view/view_services.h"
#include "view/surface_locate.h"

namespace {

void run_pair(int undo_text, const char* undo_default, const char* unfinished, int32_t* (*core)(int32_t*),
              const char* reason) {
  if (!large_model_question()) return;
  run_curve_command({undo_text, undo_default, unfinished, core, reason, nullptr, false, nullptr, false});
}

constexpr uint64_t kCurveMarksKey = kOverlayPickMarks;
constexpr float kCrossArm = 8;

// The curve and marks shown while a command picks along it.
struct CurveMarks {
  std::vector<float> line, marks;
};
CurveMarks& curve_marks() {
  static CurveMarks m;
  return m;
}

// Put over the active pane on every overlay pass while there is a curve.
void draw_curve_marks() {
  const CurveMarks& m = curve_marks();
  const auto mine = [](uint64_t key, bool) { return overlay_key_in_family(key, kCurveMarksKey); };
  if (m.line.empty()) {
    overlay_forget_pictures(mine);
    return;
  }
  const int pane = get_active_pane();
  const ViewPanes& v = view_panes();
  const auto p = static_cast<std::size_t>(pane);
  const PaneTransform& t = v.world_to_window[p];
  const auto window = [&](const float* q, float* out) {
    out[0] = static_cast<float>(std::lround(t[0] * q[0] + t[1] * q[1] + t[2] * q[2] + t[3]));
    out[1] = static_cast<float>(std::lround(v.height - (t[4] * q[0] + t[5] * q[1] + t[6] * q[2] + t[7])));
  };
  OverlayPicture picture;
  picture.clip = pane_overlay_clip(pane);
  picture.add(OverlayPicture::colour, {0.7f, 0.3f, 0.3f, 0.0f});
  picture.add(OverlayPicture::width, {2.0f});
  const std::size_t points = m.line.size() / 3;
  std::vector<float> xy(2 * points);
  for (std::size_t k = 0; k < points; ++k) window(&m.line[3 * k], &xy[2 * k]);
  picture.add_points(OverlayPicture::strip, xy.data(), points);
  picture.add(OverlayPicture::colour, {1.0f, 1.0f, 1.0f, 0.0f});
  for (std::size_t k = 0; 3 * k + 2 < m.marks.size(); ++k) {
    float c[2];
    window(&m.marks[3 * k], c);
    const float arms[8] = {c[0] - kCrossArm, c[1], c[0] + kCrossArm, c[1], c[0], c[1] - kCrossArm, c[0], c[1] + kCrossArm};
    picture.add_points(OverlayPicture::lines, arms, 4);
  }
  overlay_put_picture(kCurveMarksKey | static_cast<uint64_t>(pane), std::move(picture), OverlayPut::replace);
  overlay_present();
}

void show_curve_marks(const float* line, std::size_t points, const float* marks, std::size_t mark_count) {
  CurveMarks& m = curve_marks();
  m.line.assign(line, line + 3 * points);
  m.marks.assign(marks, marks + 3 * mark_count);
  GlWindowNode* node = gl_window_current();
  if (redraw_running || !node || !node->window || !node->window->MakeCurrent()) return;
  draw_curve_marks();
  if (points == 0) overlay_present();
}

}  // namespace

void OnTrimSurfSurf() {
  run_pair(40298, "Trim Surf/Surf", "Sorry, trim surface operation unfinished",
           [](int32_t* r) { return trim_or_blend_surfaces(r, "int"); }, "int");
}

void OnTrimSurfAll() {
  run_pair(40299, "Trim Surf/All", "Sorry, trim all operation unfinished",
           [](int32_t* r) { return trim_or_blend_surfaces(r, "mul"); }, "mul");
}

void OnRollingBall() {
  run_pair(40300, "Rolling ball blend", "Sorry, rolling ball operation unfinished",
           [](int32_t* r) { return trim_or_blend_surfaces(r, "rol"); }, "rol");
}

void OnTrimVariable() {
  run_pair(40301, "Variable rad. blend", "Sorry, variable radius operation unfinished",
           [](int32_t* r) { return trim_or_blend_surfaces(r, "vrb"); }, "vrb");
}

void OnFreeformBlend() {
  if (!large_model_question()) return;
  // The current node is not refreshed afterwards.
  run_curve_command({40447, "Free-Form Blend", "Sorry, freeform blend operation unfinished",
                     [](int32_t* r) { return trim_or_blend_surfaces(r, "des"); }, "int", nullptr, false, nullptr,
                     false});
}

void OnSurfaceUnionAll() {
  if (!large_model_question()) return;
  run_curve_command({40277, "Union All", "Sorry, union operation unfinished",
                     [](int32_t*) { return trim_all_surfaces(0); }, "OnSurfaceUnionAll"});
}

bool union_all_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && two_surfaces_marked();
}

void OnSurfaceInvertCut() {
  if (!large_model_question()) return;
  CurveCommand c{40267, "Invert cut", "Sorry, invert operation unfinished", invert_cut_part, "OnSurfaceInvertCut"};
  c.tail = CurveTail::kB2;
  c.macro_id = ID_SURFACE_INVERTCUT;
  run_curve_command(c);
}

void OnSurfaceUnTrim() {
  CurveCommand c{40268, "Delete Trim", "Sorry, untrim operation unfinished", delete_trim, "OnSurfaceUnTrim"};
  c.tail = CurveTail::kC;
  c.macro_id = ID_SURFACE_UNTRIM;
  run_curve_command(c);
}

bool invert_cut_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingle) && is_surface_record(model_node_entity(current_node));
}

bool untrim_enabled() {
  const int32_t* rec = model_node_entity(current_node);
  return plain_current_single(false) && (surface_has_trims(rec) || in_surface_group(rec));
}

void OnMultipleBlend() {
  if (!large_model_question()) return;
  if (MsgBoxYesNo(GetLangTextOr(40380, "Are all surface normals oriented properly?").c_str()) != 1) return;
  run_curve_command({40393, "Multiple Blend", "Sorry, blend multiple operation unfinished",
                     [](int32_t* r) -> int32_t* {
                       // The chosen surface stays where it is; the buffer may move.
                       const std::ptrdiff_t at = model_offset_of(r);
                       if (!multiple_blend(r)) return nullptr;
                       // The blends are seen from a free view.
                       view_set_standard_direction(get_active_pane(), -1, 0);
                       return model_record_at(at);
                     },
                     "OnMultipleBlend"});
}

bool multiple_blend_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) &&
         is_surface_record(model_node_entity(current_node));
}

void OnTrimCurveSurf() {
  if (!large_model_question()) return;
  run_curve_command({40297, "Trim Curve/Surf", "Sorry, trim operation unfinished", trim_surface_with_curve,
                     "OnTrimCurveSurf"});
}

bool trim_curve_surf_enabled() {
  const int32_t* rec = model_node_entity(current_node);
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && rec && is_curve_list(rec_listtype(rec)) &&
         surface_marked();
}

void OnCombineSettings() { combine_settings_dialog(); }

bool combine_settings_enabled() { return macro_recording == 0; }

bool freeform_blend_enabled() {
  if (!multiple_blend_enabled()) return false;
  int32_t* first = find_next_marked_surface(model_buffer, nullptr, model_buffer);
  return first && find_next_marked_surface(first, first, model_buffer);
}

bool surface_pair_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) &&
         is_surface_record(model_node_entity(current_node)) && two_surfaces_marked();
}

void install_surface_trim_view_hooks() {
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  v.pick_point = [](int* x, int* y) { return pick_point(x, y, 1); };
  v.pick_surface_at = [](int x, int y) { return view_pick_surface_at(x, y, 1, nullptr, nullptr); };
  v.draw_entity_immediate = [](const int32_t* entity, const float rgb[3]) { draw_entity_immediate(entity, 2, rgb); };
  v.changes_to_model_tree = doc_changes_to_model_tree;
  v.temp_curve_set_clear = clear_temp_curve_set;
  v.pick_curve_near = [](int x, int y, int32_t* set) { return pick_curve_near(x, y, set, nullptr); };
  v.add_temp_curve = [](const int32_t* curve) { add_curve_to_temp_set(curve); };
  v.redraw_all_views = redraw_all_views;
  v.show_curve_marks = show_curve_marks;
  overlay_providers().draw_pick_marks = draw_curve_marks;
}
