#include "transform/fixpoint.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/selection.h"

namespace {

FixpointState g_state;

constexpr int kMultiFixpointMsg = 40573;  // IDS_SETMULTIFIXP_MSG
constexpr int kObjectFixpointMsg = 40574; // IDS_SETOBJFIXP_MSG

int32_t* current_record() { return current_node ? model_node_entity(current_node) : nullptr; }

void copy3(double dst[3], const double src[3]) {
  for (int i = 0; i < 3; ++i) dst[i] = src[i];
}

// "%f" of the C library, whatever the locale.
std::string fixed_text(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("nan");
}

bool is_curve_set_kind(int32_t s) {
  return s == CURVESET || s == SECTIONSET || s == TMPSET || s == DPROJSET || s == CURVESET3D;
}

int object_fixpoint_report(const double p[3]) {
  SetStatusText(fixpoint_report_text(false, p).c_str());
  return 1;
}

}  // namespace

FixpointState& fixpoint_state() { return g_state; }
void fixpoint_state_reset() { g_state = FixpointState{}; }

void set_fixpoint_mode_all(int mode) {
  g_state.fixpoint_mode = g_state.move_mode = g_state.scale_mode = g_state.rotate_mode = mode;
}
int get_fixpoint_mode() { return g_state.fixpoint_mode; }
void set_move_fixpoint_mode(int mode) { g_state.fixpoint_mode = mode; }
void set_scale_fixpoint_mode(int mode) { g_state.fixpoint_mode = mode; }
void set_rotate_fixpoint_mode(int mode) { g_state.fixpoint_mode = mode; }
int get_move_fixpoint_mode() { return g_state.fixpoint_mode; }
int get_scale_fixpoint_mode() { return g_state.fixpoint_mode; }
int get_rotate_fixpoint_mode() { return g_state.fixpoint_mode; }
int get_mirror_fixpoint_mode() { return g_state.mirror_mode; }

void freeze_fixpoint(bool on) {
  g_state.frozen = on;
  if (on) copy3(g_state.frozen_point, g_state.current);
}
bool is_fixpoint_frozen() { return g_state.frozen; }

bool entity_nothing_to_draw(const int32_t* rec) {
  if (!rec) return true;
  if (rec == model_buffer) return model_is_empty();
  return entity_is_empty(rec);
}

int read_record_fixpoint(const int32_t* rec, double out[3]) {
  float v[3] = {0, 0, 0};
  const int kept = rec ? get_record_vector23(rec, v, 3) : 0;
  for (int i = 0; i < 3; ++i) out[i] = v[i];
  return kept;
}

int write_record_fixpoint(int32_t* rec, double x, double y, double z) {
  if (!rec) return 0;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
  if (!set_record_vector23(rec, fx, fy, fz)) return 0;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_GROUP) {
    rec_for_each_child(rec, [&](int32_t* o) {
      if (is_surface_like_record(o) && rec_subtype(o) != ICSURF) set_record_vector23(o, fx, fy, fz);
      return true;
    });
  } else if (level == LEVEL_OBJECT && is_curve_set_kind(rec_subtype(rec))) {
    rec_for_each_child(rec, [&](int32_t* c) {
      set_record_vector23(c, fx, fy, fz);
      return true;
    });
  }
  return 1;
}

int get_multiselect_fixpoint(double out[3]) {
  copy3(out, g_state.frozen ? g_state.frozen_point : g_state.multiselect);
  return 1;
}

int set_multiselect_fixpoint(double x, double y, double z, int report) {
  g_state.multiselect[0] = x;
  g_state.multiselect[1] = y;
  g_state.multiselect[2] = z;
  if (report) SetStatusText(fixpoint_report_text(true, g_state.multiselect).c_str());
  return 1;
}

int get_object_fixpoint(double out[3]) {
  int32_t* rec = current_record();
  if (entity_nothing_to_draw(rec)) return 0;
  if (g_state.frozen)
    copy3(out, g_state.frozen_point);
  else
    read_record_fixpoint(rec, out);
  return 1;
}

int set_object_fixpoint(double x, double y, double z, int report) {
  int32_t* rec = current_record();
  if (entity_nothing_to_draw(rec)) return 0;
  write_record_fixpoint(rec, x, y, z);
  if (report) {
    const double p[3] = {x, y, z};
    object_fixpoint_report(p);
  }
  return 1;
}

int get_current_fixpoint(double out[3]) {
  if (selection_is_multiple()) return get_multiselect_fixpoint(out);
  const int mode = g_state.fixpoint_mode;
  float box[6];
  if (g_state.frozen || mode < 1 || mode > 3 || !current_node) return get_object_fixpoint(out);
  if (entity_nothing_to_draw(current_record()) || !get_node_box(current_node, box)) return 0;
  for (int k = 0; k < 3; ++k)
    out[k] = mode == 1 ? (double{box[k]} + box[k + 3]) / 2 : mode == 2 ? box[k] : box[k + 3];
  return 1;
}
int get_move_fixpoint(double out[3]) {
  if (selection_is_multiple()) return get_multiselect_fixpoint(out);
  return get_object_fixpoint(out);
}
int get_move_fixpoint_for_preview(double out[3]) { return get_move_fixpoint(out); }

int get_scale_fixpoint(double out[3]) {
  if (g_state.override_active) {
    copy3(out, g_state.override_point);
    return 1;
  }
  return get_move_fixpoint(out);
}
int get_rotate_fixpoint(double out[3]) { return get_scale_fixpoint(out); }
int get_mirror_fixpoint(double out[3]) { return get_scale_fixpoint(out); }

void set_fixpoint_override(const double* p) {
  g_state.override_active = p != nullptr;
  if (p) copy3(g_state.override_point, p);
}

void move_object_fixpoint(int32_t* rec, const double d[3]) {
  if (!rec) return;
  double p[3];
  if (g_state.frozen)
    copy3(p, g_state.frozen_point);
  else
    read_record_fixpoint(rec, p);
  write_record_fixpoint(rec, p[0] + d[0], p[1] + d[1], p[2] + d[2]);
}

void move_multiselect_fixpoint(const double d[3]) {
  // The stored point moves, also while a frozen one stands in for it.
  const double* p = g_state.multiselect;
  set_multiselect_fixpoint(p[0] + d[0], p[1] + d[1], p[2] + d[2], 0);
}

void set_current_fixpoint(double x, double y, double z) {
  g_state.current[0] = x;
  g_state.current[1] = y;
  g_state.current[2] = z;
}

int copy_fixpoint() {
  double p[3];
  const int ok = selection_is_multiple() ? get_multiselect_fixpoint(p) : get_object_fixpoint(p);
  if (!ok) return 0;
  copy3(g_state.copied, p);
  g_state.copied_valid = true;
  return 1;
}

int paste_fixpoint() {
  if (!g_state.copied_valid) return 0;
  const double* p = g_state.copied;
  if (selection_is_multiple()) return set_multiselect_fixpoint(p[0], p[1], p[2], 1);
  return set_object_fixpoint(p[0], p[1], p[2], 1);
}

bool has_copied_fixpoint() { return g_state.copied_valid; }
void set_show_fixpoint(bool on) { g_state.show = on; }
bool get_show_fixpoint() { return g_state.show; }

std::string fixpoint_report_text(bool multiselect, const double p[3]) {
  const char* fallback = multiselect ? "New multiselect fixpoint = (%f, %f, %f)" : "New fixpoint = (%f, %f, %f)";
  const std::string format = GetLangTextOr(multiselect ? kMultiFixpointMsg : kObjectFixpointMsg, fallback);
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'f' && used < 3) {
      out += fixed_text(p[used++]);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// ---- Boxes ---------------------------------------------------------------------------

bool is_box_valid(const float box[6]) {
  for (int a = 0; a < 3; ++a)
    if (!(box[a] <= box[a + 3])) return false;
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(box[i]) <= 1e15f)) return false;
  return true;
}

void merge_box(float box[6], const float add[6]) {
  bool inside = true;
  for (int a = 0; a < 3; ++a)
    if (!(add[a] > box[a] && add[a + 3] < box[a + 3])) inside = false;
  if (inside) return;
  for (int a = 0; a < 3; ++a) {
    if (add[a] < box[a]) box[a] = add[a];
    if (add[a + 3] > box[a + 3]) box[a + 3] = add[a + 3];
  }
}

int get_node_box(ModelNode* node, float box[6]) {
  int32_t* rec = node ? model_node_entity(node) : nullptr;
  if (entity_nothing_to_draw(rec)) return 0;
  if (rec_subtype(rec) == TEXTURE_BOX) return 0;
  for (int a = 0; a < 3; ++a) {
    box[a] = node->box_min[a];
    box[a + 3] = node->box_max[a];
  }
  if (is_box_valid(box)) return 1;
  const int forced = bbox_force_recompute() ? 1 : 0;
  set_bbox_force_recompute(1);
  float b[6];
  const bool ok = get_record_bbox3d(rec, b, 1);
  set_bbox_force_recompute(forced);
  if (!ok || !is_box_valid(b)) return 0;
  for (int a = 0; a < 3; ++a) {
    node->box_min[a] = b[a];
    node->box_max[a] = b[a + 3];
  }
  for (int i = 0; i < 6; ++i) box[i] = b[i];
  return 1;
}

int get_selection_box(float box[6]) {
  if (!current_node || entity_nothing_to_draw(model_node_entity(current_node))) return 0;
  bool first = true;
  for (int i = 0; i < 6; ++i) box[i] = 0;
  // Nothing selected: the current node is what the operations change.
  ModelNode* const only = selection_first_node() ? nullptr : current_node;
  for (ModelNode* n = only ? only : selection_first_node(); n;
       n = only ? nullptr : selection_next_node(n)) {
    float b[6];
    if (!get_node_box(n, b)) continue;
    if (first) {
      for (int i = 0; i < 6; ++i) box[i] = b[i];
      first = false;
    } else {
      merge_box(box, b);
    }
  }
  return 1;
}

int get_selection_box_center(float p[3]) {
  float box[6];
  if (!get_selection_box(box)) return 0;
  for (int a = 0; a < 3; ++a) p[a] = 0.5f * (box[a] + box[a + 3]);
  return 1;
}

void box_edge_vertices(const float box[6], float out[72]) {
  // Corner c has x from bit 0, y from bit 1, z from bit 2.
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  int k = 0;
  for (const auto& e : kEdges)
    for (int c : e) {
      out[k++] = (c & 1) ? box[3] : box[0];
      out[k++] = (c & 2) ? box[4] : box[1];
      out[k++] = (c & 4) ? box[5] : box[2];
    }
}
