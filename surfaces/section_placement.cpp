#include "surfaces/section_placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/surface_dialogs.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "surfaces/curve_sets.h"
#include "surfaces/model_tree.h"
#include "surfaces/view_projection.h"

namespace {

constexpr int32_t kMsgWholeModel = 186;
constexpr int32_t kMsgNoGuides = 225;
constexpr int32_t kMsgEmptyGuides = 262;
constexpr int32_t kMsgTooManyGuides = 93;
constexpr int32_t kMsgEmpty = 263;
constexpr int32_t kMsgTwoSectionSets = 3657;
constexpr int32_t kMsgNoSuchJoint = 9022;
constexpr float kLabelColour[3] = {0.7f, 0.3f, 0.3f};

// The three marker points: guide 1's joint, guide 2's joint, the section's
// centre (or the record's fix point), and the flag for the view.
float g_markers[3][3] = {};
int g_pending = 0;

// Frees the guides' Bezier copy and the labels on every way out.
struct Shown {
  int32_t* guides = nullptr;
  ~Shown() {
    free_words(guides);
    display_string_free();
  }
};

// The joints of the guides, labelled in the view.
void label_joints(const std::vector<float>& joints) {
  for (std::size_t k = 0; 3 * k + 2 < joints.size(); ++k) {
    const double at[3] = {joints[3 * k], joints[3 * k + 1], joints[3 * k + 2]};
    char text[24];
    std::snprintf(text, sizeof text, " %d", int(k + 1));
    display_string_draw(at, text);
  }
}

// Box centre of a curve in 3D (z 0 for a 2D curve); false when empty.
bool box_centre(int32_t* curve, float c[3], int* dim) {
  *dim = get_record_dimension(curve);
  if (*dim == 2) {
    float b[4];
    if (!get_record_bbox2d(curve, b)) return false;
    c[0] = 0.5f * (b[0] + b[2]), c[1] = 0.5f * (b[1] + b[3]), c[2] = 0;
    return true;
  }
  float b[6];
  if (!get_record_bbox3d(curve, b, 0)) return false;
  for (int k = 0; k < 3; ++k) c[k] = 0.5f * (b[k] + b[k + 3]);
  return true;
}

// Moves a curve (2D: in x and y) and its fix point by d.
void move_with_fix(int32_t* rec, const float d[3], int dim) {
  if (dim == 2)
    translate_record_2d(rec, d[0], d[1]);
  else
    translate_record_3d(rec, d[0], d[1], d[2]);
  float f[3];
  if (get_record_vector23(rec, f, 3) == 3)
    set_record_vector23(rec, f[0] + d[0], f[1] + d[1], dim == 2 ? f[2] : f[2] + d[2]);
}

// The joint whose window position lies nearest to (x, y); 0 when none.
int nearest_joint(const std::vector<float>& j1, const std::vector<float>& j2, int x, int y) {
  int best = 0;
  double best_d = std::numeric_limits<double>::max();
  for (const std::vector<float>* j : {&j1, &j2})
    for (std::size_t k = 0; 3 * k + 2 < j->size(); ++k) {
      int w[2];
      project_point_to_window(j->data() + 3 * k, w);
      const double d = std::hypot(double(w[0] - x), double(w[1] - y));
      if (d < best_d) best_d = d, best = int(k + 1);
    }
  return best;
}

}  // namespace

std::vector<float> guide_joints(const int32_t* curve) {
  std::vector<float> out;
  if (!curve || get_record_point_dim(curve) != 3) return out;
  const int n = rec_datalen(curve) / 3;
  const float* p = reinterpret_cast<const float*>(curve + rec_headlen(curve));
  for (int i = 0; i < n; i += 4) out.insert(out.end(), p + 3 * i, p + 3 * i + 3);
  if (n >= 2) {
    const float* last = p + 3 * (n - 1);
    bool closed = true;
    for (int k = 0; k < 3; ++k) closed = closed && std::fabs(last[k] - p[k]) < 0.001f;
    if (!closed && (n - 1) % 4 != 0) out.insert(out.end(), last, last + 3);
  }
  return out;
}

void draw_point_marker(const float point[3]) { marker_point_add(point); }

void project_point_to_window(const float point[3], int out[2]) {
  const ActivePaneView v = active_pane_view();
  float p[3] = {point[0], point[1], point[2]};
  point_to_view_window(p, v.direction[0], v.direction[1], v.direction[2], v.world, v.viewport);
  out[0] = int(std::lround(p[0]));
  out[1] = int(std::lround(v.viewport[3] - p[1]));
}

void draw_section_markers() {
  for (int k : {2, 0, 1}) draw_point_marker(g_markers[k]);
}
int section_markers_pending() { return g_pending; }
void set_section_markers_pending(int on) { g_pending = on ? 1 : 0; }

int32_t* place_section_curve(int32_t* record) {
  if (!record || !model_buffer) return nullptr;
  if (record == model_buffer) return show_message(kMsgWholeModel), nullptr;
  float fix[3] = {0, 0, 0};
  get_record_vector23(record, fix, 3);
  int32_t* group = holding_group(record);
  if (!group) return show_message(kMsgNoGuides), nullptr;
  int32_t* guide_set = first_child_of_subtype(group, DPROJSET);
  if (!guide_set) return show_message(kMsgNoGuides), nullptr;
  const std::size_t guide_count = rec_children(guide_set).size();
  if (!guide_count) return show_message(kMsgEmptyGuides), nullptr;
  if (guide_count > 2) return show_message(kMsgTooManyGuides), nullptr;
  entity_set_draw_flags(guide_set, 1, 1);
  for (int32_t* g : rec_children(guide_set)) entity_set_draw_flags(g, 1, 1);
  int sets = 0;
  int32_t* section_set = first_child_of_subtype(group, SECTIONSET, &sets);
  if (rec_datalen(group) <= 0 || (section_set && rec_datalen(section_set) <= 0))
    return show_message(kMsgEmpty), nullptr;
  if (sets > 1) return show_message(kMsgTwoSectionSets), nullptr;

  Shown shown;
  shown.guides = curve_set_to_bezier_3d(guide_set, 2);
  if (!shown.guides) return nullptr;
  const std::vector<int32_t*> guides = rec_children(shown.guides);
  if (guides.empty()) return nullptr;
  const std::vector<float> j1 = guide_joints(guides.front());
  const std::vector<float> j2 = guides.size() > 1 ? guide_joints(guides.back()) : j1;
  display_string_begin(kLabelColour);
  label_joints(j1);
  if (guides.size() > 1) label_joints(j2);
  display_string_end();

  const int32_t* parent = parent_in_model(record);
  if (record == section_set) {
    // The whole set centred on the guides.
    float gb[6], sb[6];
    if (get_record_bbox3d(guide_set, gb, 0) && get_record_bbox3d(record, sb, 0)) {
      float d[3];
      for (int k = 0; k < 3; ++k) d[k] = 0.5f * (gb[k] + gb[k + 3]) - 0.5f * (sb[k] + sb[k + 3]);
      const int dim = get_record_dimension(record);
      move_with_fix(record, d, dim);
      for (int32_t* c : rec_children(record)) {
        float f[3];
        if (get_record_vector23(c, f, 3) == 3)
          set_record_vector23(c, f[0] + d[0], f[1] + d[1], dim == 2 ? f[2] : f[2] + d[2]);
      }
    }
    return nullptr;
  }
  if (!parent || rec_subtype(parent) != SECTIONSET) return nullptr;

  float c[3];
  int dim = 3;
  if (!box_centre(record, c, &dim)) return nullptr;
  draw_point_marker(c);
  int joint = 0;
  int x = 0, y = 0;
  if (view_pick_point(&x, &y, 1) == 1) {
    joint = nearest_joint(j1, guides.size() > 1 ? j2 : std::vector<float>{}, x, y);
    if (joint) set_subrecord_word7(record, joint);
  } else {
    int number = get_subrecord_word7(record);
    float weight = get_subrecord_float6(record);
    if (!section_parameters_dialog(&number, &weight)) return nullptr;
    const std::size_t joints = std::min(j1.size(), j2.size()) / 3;
    if (number < 1 || std::size_t(number) > joints) return show_message(kMsgNoSuchJoint), nullptr;
    set_subrecord_word7(record, number);
    set_subrecord_float6(record, weight);
    joint = number;
  }
  if (joint < 1 || std::size_t(joint) * 3 > std::min(j1.size(), j2.size()))
    return show_message(kMsgNoSuchJoint), nullptr;
  const float* g1 = j1.data() + 3 * (joint - 1);
  const float* g2 = j2.data() + 3 * (joint - 1);
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = 0.5f * (g1[k] + g2[k]) - c[k];
  move_with_fix(record, d, dim);

  for (int k = 0; k < 3; ++k) g_markers[0][k] = g1[k], g_markers[1][k] = g2[k], g_markers[2][k] = fix[k];
  draw_point_marker(g1);
  draw_point_marker(g2);
  draw_point_marker(fix);
  g_pending = 1;
  int32_t* set = parent_in_model(record);
  entity_reset_list_ids(guide_set);
  entity_reset_list_ids(set);
  return holding_group(set);
}
