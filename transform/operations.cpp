#include "transform/operations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "mesh/mesh_ops.h"
#include "model/entity_location.h"
#include "model/io/clipboard.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/undo_repeat.h"

namespace {

TransformServices g_services;

constexpr int kCopyCurveSetMsg = 40290;  // IDS_COPY_CURVESET
bool g_duplicating = false;

int32_t* current_record() { return current_node ? model_node_entity(current_node) : nullptr; }

// The nodes an operation changes: the selected ones whose record has
// something to draw, each once (a node inside another selected node goes
// with it); the current node when nothing is selected.
std::vector<ModelNode*> target_nodes() {
  std::vector<ModelNode*> selected;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) selected.push_back(n);
  if (selected.empty() && current_node) selected.push_back(current_node);
  std::vector<ModelNode*> out;
  for (ModelNode* n : selected) {
    if (entity_nothing_to_draw(model_node_entity(n))) continue;
    bool inside_other = false;
    for (ModelNode* m : selected)
      if (m != n && model_node_within(n, m) == 1 && model_node_entity(n) != model_node_entity(m))
        inside_other = true;
    if (!inside_other) out.push_back(n);
  }
  return out;
}

// The node's box and those of the nodes inside it measured anew when next
// asked.
void forget_node_boxes(ModelNode* node) {
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n == node || model_node_within(n, node) == 1)
      for (int a = 0; a < 3; ++a) {
        n->box_min[a] = FLT_MAX;
        n->box_max[a] = -FLT_MAX;
      }
}

void stamp_tree(int32_t* rec) {
  stamp_record_modified(rec, 0);
  if (rec_listtype(rec) != NODE) return;
  rec_for_each_child(rec, [](int32_t* c) {
    stamp_tree(c);
    return true;
  });
}

// What every operation does to a node after its points changed.
void after_node_change(ModelNode* node, const float m[12]) {
  int32_t* rec = model_node_entity(node);
  stamp_tree(rec);
  forget_node_boxes(node);
  apply_matrix_to_node_displays(node, m);
  if (g_services.is_bounding_surface && g_services.is_bounding_surface(rec) &&
      g_services.refresh_named_textured_meshes)
    g_services.refresh_named_textured_meshes(rec);
}

void after_operation() {
  if (g_services.fit_to_objects) g_services.fit_to_objects();
  if (g_services.set_modified) g_services.set_modified();
  if (g_services.set_pick_buffer_dirty) g_services.set_pick_buffer_dirty(1);
}

// T(F) X T(-F), X composed by fn.
template <class Fn>
void about_point(float m[12], const double f[3], Fn&& compose) {
  set_identity_3x4(m);
  translate_matrix_3x4(m, static_cast<float>(-f[0]), static_cast<float>(-f[1]), static_cast<float>(-f[2]));
  compose(m);
  translate_matrix_3x4(m, static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]));
}

void transform_nodes(const std::vector<ModelNode*>& nodes, const float m[12], bool flip) {
  for (ModelNode* n : nodes) {
    int32_t* rec = model_node_entity(n);
    transform_record_points(rec, m);
    if (flip) flip_orientation_of_nodes(n, model_node_entity(n));
    after_node_change(n, m);
  }
}

bool is_list_record(const int32_t* rec) { return rec_listtype(rec) == NODE; }

bool is_2d_list(const int32_t* rec) {
  const int32_t lt = rec_listtype(rec);
  return lt >= POLYL2 && lt <= BEZ_CTRL2;
}

void swap_2d_parameters(int32_t* rec) {
  if (is_list_record(rec)) {
    rec_for_each_child(rec, [](int32_t* c) {
      swap_2d_parameters(c);
      return true;
    });
    return;
  }
  if (!is_2d_list(rec)) return;
  int32_t* d = rec_data(rec);
  for (int32_t i = 0; i + 1 < rec_datalen(rec); i += 2) std::swap(d[i], d[i + 1]);
}

// A surface's control grid transposed in place: the records behind it and
// the model list's nodes follow the size change; the parameters of its
// intersection sets and texture spaces are exchanged.
void transpose_surface(int32_t* surface) {
  int32_t* parent = find_parent_record(surface, model_buffer);
  const int rows = grid_row_count(surface);
  const int length = grid_row_length(surface);
  if (!parent || rows <= 0 || length <= 0) return;
  std::vector<int32_t> out(static_cast<std::size_t>(2 * (length * (3 * rows + 100)) + 200 + rec_headlen(surface)));
  if (!transpose_grid_surface(surface, out.data())) return;
  const int keep_flag = surface_word22_flag_is_set(surface) ? 1 : 0;
  const std::ptrdiff_t growth = std::ptrdiff_t{rec_totlen(out.data())} - rec_totlen(surface);
  const std::ptrdiff_t at = surface - model_buffer;
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer) + std::max<std::ptrdiff_t>(growth, 0));
  if (need > model_buffer_capacity) model_buffer_resize(nullptr, need + need / 4);
  surface = model_buffer + at;
  if (!replace_record(surface, model_buffer, out.data())) return;
  set_surface_word22_flag(surface, keep_flag);
  if (growth != 0) model_nodes_shift_pointers(model_list_head, surface + 1, growth);
  // The sets attached after the surface in its part.
  parent = find_parent_record(surface, model_buffer);
  bool after = false;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (c == surface) {
      after = true;
      return true;
    }
    if (!after) return true;
    if (!is_interset_or_texture_space(c)) return false;
    swap_2d_parameters(c);
    return true;
  });
}

void flip_record_orientation(int32_t* rec) {
  if (rec_subtype(rec) == POLYHD) {
    reverse_record_points(rec);
  } else if (rec_subtype(rec) == ICSURF) {
    reverse_mesh_object(rec);
  } else if (get_record_maintype(rec) == SURFACE) {
    transpose_surface(rec);
  }
}

void transform_box_corners(int32_t* rec, const float m[12]) {
  float box[6];
  if (!get_record_cached_bbox(rec, box)) return;
  float lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
  transform_point3d(lo, m);
  transform_point3d(hi, m);
  for (int a = 0; a < 3; ++a) {
    box[a] = std::min(lo[a], hi[a]);
    box[a + 3] = std::max(lo[a], hi[a]);
  }
  set_record_cached_bbox(rec, box);
}

// Scale and mirror keep boxes axis-aligned: their corners are moved.
void transform_cached_boxes(int32_t* rec, const float m[12]) {
  if (rec_subtype(rec) == ICSURF) return;
  if (is_surface_like_record(rec)) transform_box_corners(rec, m);
  if (!is_list_record(rec) || rec_subtype(rec) == ICKTXT) return;
  rec_for_each_child(rec, [m](int32_t* c) {
    if (is_list_record(c) || is_surface_like_record(c)) transform_cached_boxes(c, m);
    return true;
  });
}

int refuse_mirror_or_zero(const float s[3]) {
  for (int i = 0; i < 3; ++i)
    if (s[i] == 0 || !std::isfinite(s[i])) return 1;
  return 0;
}

}  // namespace

TransformServices& transform_services() { return g_services; }

std::vector<ModelNode*> transform_target_nodes() { return target_nodes(); }
void finish_node_transform(ModelNode* node, const float m[12]) { after_node_change(node, m); }
void finish_selection_transform() { after_operation(); }
void transform_services_reset() { g_services = TransformServices{}; }

// ---- Record level ------------------------------------------------------------------

void translate_record_points(int32_t* rec, float dx, float dy, float dz) {
  if (!rec) return;
  if (rec_subtype(rec) == ICKTXT && translate_mesh_group(rec, dx, dy, dz)) return;
  if (rec_subtype(rec) == ICSURF) {
    translate_mesh_object(rec, dx, dy, dz);
    return;
  }
  if (is_list_record(rec)) {
    rec_for_each_child(rec, [&](int32_t* c) {
      translate_record_points(c, dx, dy, dz);
      return true;
    });
    return;
  }
  if (!is_2d_list(rec)) translate_record_3d(rec, dx, dy, dz);
}

void transform_record_points(int32_t* rec, const float m[12]) {
  if (!rec) return;
  if (is_surface_like_record(rec)) invalidate_record_bbox(rec);
  if (rec_subtype(rec) == ICKTXT && transform_mesh_group(rec, m)) return;
  if (rec_subtype(rec) == ICSURF) {
    transform_mesh_object(rec, m);
    return;
  }
  if (is_list_record(rec)) {
    rec_for_each_child(rec, [m](int32_t* c) {
      transform_record_points(c, m);
      return true;
    });
    return;
  }
  if (!is_2d_list(rec)) transform_record_3d(rec, m);
}

void translate_cached_boxes(int32_t* rec, float dx, float dy, float dz) {
  if (!rec || rec_subtype(rec) == ICSURF) return;
  float box[6];
  if (is_surface_like_record(rec) && get_record_cached_bbox(rec, box)) {
    const float d[3] = {dx, dy, dz};
    for (int a = 0; a < 6; ++a) box[a] += d[a % 3];
    set_record_cached_bbox(rec, box);
  }
  if (!is_list_record(rec) || rec_subtype(rec) == ICKTXT) return;
  rec_for_each_child(rec, [&](int32_t* c) {
    if (is_list_record(c) || is_surface_like_record(c)) translate_cached_boxes(c, dx, dy, dz);
    return true;
  });
}

void refresh_cached_boxes(int32_t* rec) {
  if (!rec || rec_subtype(rec) == ICSURF) return;
  if (is_surface_like_record(rec)) {
    invalidate_record_bbox(rec);
    float box[6];
    get_record_bbox3d(rec, box, 1);
  }
  if (!is_list_record(rec) || rec_subtype(rec) == ICKTXT) return;
  rec_for_each_child(rec, [](int32_t* c) {
    if (is_list_record(c) || is_surface_like_record(c)) refresh_cached_boxes(c);
    return true;
  });
}

void apply_matrix_to_node_displays(ModelNode* node, const float m[12]) {
  int32_t* rec = node ? model_node_entity(node) : nullptr;
  if (!rec) return;
  std::vector<ModelNode*> visit;
  if (listdepth_of_subtype(rec_subtype(rec)) < LEVEL_OBJECT) {
    for (ModelNode* n = node->next; n && model_node_within(n, node) == 1; n = n->next) visit.push_back(n);
    if (rec_subtype(rec) == ICKTXT) free_entity_display_lists(rec);
  } else {
    visit.push_back(node);
  }
  for (ModelNode* n : visit) {
    int32_t* r = model_node_entity(n);
    if (!r) continue;
    if (is_surface_like_record(r)) {
      if (!n->has_display_matrix) {
        copy_matrix_3x4(n->display_matrix, m);
        n->has_display_matrix = 1;
      } else {
        multiply_matrix_3x4(n->display_matrix, m);
      }
    }
    // The scene draws from the records: every display is built anew.
    free_entity_display_lists(r);
    if (g_services.node_update_display) g_services.node_update_display(n);
  }
}

void flip_orientation_of_nodes(ModelNode*, int32_t* rec) {
  if (!rec) return;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  // Records are visited by their offsets: a surface transposed in place moves
  // the records behind it.
  std::vector<std::ptrdiff_t> objects;
  auto take_part = [&](int32_t* part) {
    if (rec_subtype(part) == ICKTXT && reverse_mesh_group(part)) return;
    rec_for_each_child(part, [&](int32_t* o) {
      if (is_surface_like_record(o)) objects.push_back(o - model_buffer);
      return true;
    });
  };
  if (level == LEVEL_ROOT) {
    rec_for_each_child(rec, [&](int32_t* g) {
      take_part(g);
      return true;
    });
  } else if (level == LEVEL_GROUP) {
    take_part(rec);
  } else if (is_surface_like_record(rec)) {
    objects.push_back(rec - model_buffer);
  }
  // From the last: a size change moves only the records behind it.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) flip_record_orientation(model_buffer + *it);
}

void rotate_matrix_about_axis(float m[12], float angle, const float axis[3]) {
  const double len = std::sqrt(double{axis[0]} * axis[0] + double{axis[1]} * axis[1] + double{axis[2]} * axis[2]);
  if (!(len > 0)) return;
  const double a[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
  const float rad = deg_to_rad(angle);
  if (std::fabs(a[0]) < 0.00001 && std::fabs(a[1]) < 0.00001) {
    rotate_matrix_3x4(m, a[2] < 0 ? -rad : rad, 3);
    return;
  }
  const double blen = std::sqrt(a[0] * a[0] + a[1] * a[1]);
  const double b[3] = {a[0] / blen, a[1] / blen, 0};
  const double c1 = std::clamp(b[0], -1.0, 1.0);
  const double c2 = std::clamp(b[0] * a[0] + b[1] * a[1], -1.0, 1.0);
  double alpha = std::acos(c1), beta = std::acos(c2);
  if (a[1] > 0) alpha = -alpha;
  if (a[2] < 0) beta = -beta;
  rotate_matrix_3x4(m, static_cast<float>(alpha), 3);
  rotate_matrix_3x4(m, static_cast<float>(beta), 2);
  rotate_matrix_3x4(m, rad, 1);
  rotate_matrix_3x4(m, static_cast<float>(-beta), 2);
  rotate_matrix_3x4(m, static_cast<float>(-alpha), 3);
}

int orient_matrix_to_user_plane(float m[12], const float direction[3]) {
  const double d[3] = {direction[0], direction[1], direction[2]};
  double angle = 0, axis[3];
  if (!angle_to_plane_normal(d, &angle, axis)) return 0;
  const float a[3] = {static_cast<float>(axis[0]), static_cast<float>(axis[1]), static_cast<float>(axis[2])};
  rotate_matrix_about_axis(m, static_cast<float>(angle), a);
  return 1;
}

int orient_record_to_user_plane(const float point[3]) {
  int32_t* rec = current_record();
  double angle = 0, axis[3];
  if (!rec || !angle_from_z_to_plane_normal(&angle, axis)) return 0;
  const float a[3] = {static_cast<float>(axis[0]), static_cast<float>(axis[1]), static_cast<float>(axis[2])};
  float m[12];
  set_identity_3x4(m);
  translate_matrix_3x4(m, -point[0], -point[1], -point[2]);
  rotate_matrix_about_axis(m, static_cast<float>(angle), a);
  translate_matrix_3x4(m, point[0], point[1], point[2]);
  transform_record_3d(rec, m);
  return 1;
}

// ---- Operations --------------------------------------------------------------------

int move_selection(float dx, float dy, float dz, int record_undo, int record_repeat) {
  if (dx == 0 && dy == 0 && dz == 0) return 0;
  int32_t* rec = current_record();
  if (entity_nothing_to_draw(rec)) return 0;
  const float d[3] = {dx, dy, dz};
  if (record_undo) store_move_undo(rec, d);
  if (record_repeat) store_move_repeat(d);
  const double dd[3] = {dx, dy, dz};
  float m[12];
  set_identity_3x4(m);
  translate_matrix_3x4(m, dx, dy, dz);
  for (ModelNode* n : target_nodes()) {
    int32_t* r = model_node_entity(n);
    translate_record_points(r, dx, dy, dz);
    translate_cached_boxes(r, dx, dy, dz);
    if (!is_fixpoint_frozen()) move_object_fixpoint(r, dd);
    after_node_change(n, m);
  }
  move_multiselect_fixpoint(dd);
  after_operation();
  return 1;
}

int scale_selection(float sx, float sy, float sz, int record_undo, int record_repeat) {
  if (sx == 1 && sy == 1 && sz == 1) return 0;
  const float s[3] = {sx, sy, sz};
  if (refuse_mirror_or_zero(s)) return 0;
  int32_t* rec = current_record();
  if (entity_nothing_to_draw(rec)) return 0;
  double f[3];
  if (!get_scale_fixpoint(f)) return 0;
  if (record_undo) store_scale_undo(rec, s, f);
  if (record_repeat) store_scale_repeat(s);
  float m[12];
  about_point(m, f, [&](float* x) { scale_matrix_3x4(x, sx, sy, sz); });
  const int negative = (sx < 0) + (sy < 0) + (sz < 0);
  const std::vector<ModelNode*> nodes = target_nodes();
  transform_nodes(nodes, m, negative == 1 || negative == 3);
  for (ModelNode* n : nodes) transform_cached_boxes(model_node_entity(n), m);
  after_operation();
  return 1;
}

int rotate_selection(float angle, int axis_kind, const float axis[3], int record_undo, int record_repeat,
                     int keep_undo) {
  if (angle == 0 || !std::isfinite(angle)) return 0;
  int32_t* rec = current_record();
  if (entity_nothing_to_draw(rec)) return 0;
  double f[3];
  if (!get_rotate_fixpoint(f)) return 0;
  const float none[3] = {0, 0, 1};
  const float* a = axis ? axis : none;
  if (record_undo && !keep_undo) store_rotate_undo(rec, angle, axis_kind, a, f);
  if (record_repeat) store_rotate_repeat(angle, axis_kind, a);
  float m[12];
  about_point(m, f, [&](float* x) {
    if (axis_kind >= 1 && axis_kind <= 3)
      rotate_matrix_3x4(x, deg_to_rad(angle), axis_kind);
    else
      rotate_matrix_about_axis(x, angle, a);
  });
  const std::vector<ModelNode*> nodes = target_nodes();
  transform_nodes(nodes, m, false);
  for (ModelNode* n : nodes) refresh_cached_boxes(model_node_entity(n));
  after_operation();
  return 1;
}

int mirror_selection(int direction, float offset, int pivot_mode, int record_undo, int record_repeat) {
  if (direction < 1 || direction > 6 || !g_services.build_mirror_matrix) return 0;
  int32_t* rec = current_record();
  if (entity_nothing_to_draw(rec)) return 0;
  double f[3];
  if (!get_mirror_fixpoint(f)) return 0;
  if (record_undo) store_mirror_undo(rec, direction, offset, pivot_mode, f);
  if (record_repeat) store_mirror_repeat(direction, offset, pivot_mode);
  const int type = g_services.mirror_type ? g_services.mirror_type() : 0;
  float m[12];
  set_identity_3x4(m);
  g_services.build_mirror_matrix(m, direction, type, offset, pivot_mode);
  const std::vector<ModelNode*> nodes = target_nodes();
  transform_nodes(nodes, m, type != 2);
  for (ModelNode* n : nodes) transform_cached_boxes(model_node_entity(n), m);
  after_operation();
  return 1;
}

int move_selection_min_to(float x, float y, float z) {
  float b[6];
  if (!get_selection_box(b)) return 0;
  return move_selection(x - b[0], y - b[1], z - b[2], 1, 1);
}

int move_selection_center_to(float x, float y, float z) {
  float b[6];
  if (!get_selection_box(b)) return 0;
  return move_selection(x - (b[0] + b[3]) / 2, y - (b[1] + b[4]) / 2, z - b[2], 1, 1);
}

int move_selection_level_to(float z) {
  float b[6];
  if (!get_selection_box(b)) return 0;
  return move_selection(0, 0, z - b[2], 1, 1);
}

double unit_size_um(int code) {
  static constexpr double kSizes[8] = {0, 1, 25.4, 1000, 10000, 25400, 1000000, 1000000000};
  return code >= 1 && code <= 7 ? kSizes[code] : 0;
}

double unit_conversion_factor(int from_code, int to_code) {
  const double a = unit_size_um(from_code), b = unit_size_um(to_code);
  if (a == 0 || b == 0 || from_code == to_code) return 1;
  return a / b;
}

int convert_selection_units(int32_t*, int from_code, int to_code) {
  if (unit_size_um(from_code) == 0 || unit_size_um(to_code) == 0 || from_code == to_code) return 0;
  const float f = static_cast<float>(unit_conversion_factor(from_code, to_code));
  return scale_selection(f, f, f, 1, 1);
}

int convert_units(int32_t* entity, int from_code, int to_code) {
  if (!entity || entity_nothing_to_draw(entity)) return 0;
  return convert_selection_units(entity, from_code, to_code);
}

int place_selection_min(const float xyz[3]) { return move_selection_min_to(xyz[0], xyz[1], xyz[2]); }
int place_selection_center(const float xyz[3]) { return move_selection_center_to(xyz[0], xyz[1], xyz[2]); }
int place_selection_level(const float* z) { return move_selection_level_to(*z); }

// ---- Duplicate ---------------------------------------------------------------------

namespace {

bool holds_mesh(const int32_t* rec) {
  if (!rec) return false;
  if (rec_subtype(rec) == ICSURF) return true;
  if (rec_subtype(rec) == ICKTXT && get_record_word26_ptr(rec) != 0) return true;
  bool found = false;
  if (is_list_record(rec) && listdepth_of_subtype(rec_subtype(rec)) < LEVEL_OBJECT)
    rec_for_each_child(rec, [&](const int32_t* c) {
      found = holds_mesh(c);
      return !found;
    });
  return found;
}

void clear_display_handles(int32_t* rec) {
  if (listdepth_of_subtype(rec_subtype(rec)) == LEVEL_OBJECT) set_record_header_slot(rec, 0, 0);
  if (!is_list_record(rec)) return;
  rec_for_each_child(rec, [](int32_t* c) {
    clear_display_handles(c);
    return true;
  });
}

// Room for n more words in the model buffer; the offset of *rec kept.
bool make_room(int32_t** rec, std::size_t n) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + n;
  if (need > model_buffer_capacity) model_buffer_resize(rec, need + need / 4);
  return need <= model_buffer_capacity;
}

int32_t* copy_after(int32_t* rec, int32_t* after) {
  std::vector<int32_t> copy(rec, rec + rec_totlen(rec));
  int32_t* placed = nextinsert(after, model_buffer, copy.data());
  if (placed) {
    stamp_tree(placed);
    clear_display_handles(placed);
  }
  return placed;
}

// A copy of the model's parts or of one part whose triangle meshes are
// copied too: through a clipboard file of their own, whose mesh sections
// give each copied part a new mesh. The first new part, or null.
int32_t* duplicate_with_meshes(int32_t* rec) {
  const bool root = rec == model_buffer;
  std::size_t parts = 0;
  if (root) parts = static_cast<std::size_t>(count_child_records(model_buffer));
  const std::ptrdiff_t next = (rec - model_buffer) + rec_totlen(rec);
  ClipboardRecord clip;
  int32_t* last = nullptr;
  if (clipboard_copy_entity(rec, &clip)) {
    int error = 0, grown = 0;
    last = clipboard_paste(rec, &clip, &error, &grown);
  }
  if (!clip.file.empty()) {
    std::error_code ec;
    std::filesystem::remove(clip.file, ec);
  }
  if (!last) return nullptr;
  if (!root) return model_buffer + next;
  int32_t* first = nullptr;
  std::size_t i = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (i++ == parts) first = g;
    return first == nullptr;
  });
  return first;
}

}  // namespace

bool duplicate_available() {
  const int32_t* rec = current_record();
  if (!rec) return false;
  // Objects of a triangle model share its mesh: no copy of them yet.
  return !holds_mesh(rec) || listdepth_of_subtype(rec_subtype(rec)) <= LEVEL_GROUP;
}

int duplicate_selection() {
  int32_t* rec = current_record();
  if (!rec || g_duplicating) return 0;
  if (!duplicate_available()) {
    MsgBoxOk("Duplicating single objects of a triangle model is not available yet.");
    return 0;
  }
  g_duplicating = true;
  int32_t* first_new = nullptr;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  const std::ptrdiff_t at = rec - model_buffer;
  if (holds_mesh(rec)) {
    first_new = duplicate_with_meshes(rec);
  } else if (level == LEVEL_ROOT) {
    if (make_room(&rec, static_cast<std::size_t>(rec_totlen(model_buffer)))) {
      std::vector<std::ptrdiff_t> parts;
      rec_for_each_child(model_buffer, [&](int32_t* g) {
        parts.push_back(g - model_buffer);
        return true;
      });
      for (std::ptrdiff_t p : parts) {
        std::vector<int32_t> copy(model_buffer + p, model_buffer + p + rec_totlen(model_buffer + p));
        int32_t* placed = lastinsert(nullptr, model_buffer, copy.data());
        if (!placed) break;
        stamp_tree(placed);
        clear_display_handles(placed);
        if (!first_new) first_new = placed;
      }
    }
  } else if (level == LEVEL_OBJECT && (rec_subtype(rec) == TMPSET || rec_subtype(rec) == INTERSET3) &&
             MsgBoxYesNo(GetLangTextOr(kCopyCurveSetMsg,
                                       "Are you sure that you wish to copy the whole curve set (not just a curve) ?")
                             .c_str()) != 1) {
    // No: nothing copied.
  } else if (level == LEVEL_OBJECT && is_surface_like_record(rec)) {
    // The object with the intersection sets and texture spaces after it.
    int32_t* parent = find_parent_record(rec, model_buffer);
    std::vector<std::ptrdiff_t> followers;
    bool after = false;
    rec_for_each_child(parent, [&](int32_t* c) {
      if (c == rec) {
        after = true;
        return true;
      }
      if (!after) return true;
      if (!is_interset_or_texture_space(c)) return false;
      followers.push_back(c - model_buffer);
      return true;
    });
    std::size_t words = static_cast<std::size_t>(rec_totlen(rec));
    for (std::ptrdiff_t f : followers) words += static_cast<std::size_t>(rec_totlen(model_buffer + f));
    if (make_room(&rec, words)) {
      std::vector<int32_t> block(model_buffer + at, model_buffer + at + rec_totlen(model_buffer + at));
      std::vector<std::vector<int32_t>> sets;
      for (std::ptrdiff_t f : followers) sets.emplace_back(model_buffer + f, model_buffer + f + rec_totlen(model_buffer + f));
      int32_t* last = followers.empty() ? model_buffer + at : model_buffer + followers.back();
      int32_t* placed = nextinsert(last, model_buffer, block.data());
      if (placed) {
        stamp_tree(placed);
        clear_display_handles(placed);
        first_new = placed;
        int32_t* tail = placed;
        for (const auto& s : sets) {
          tail = nextinsert(tail, model_buffer, s.data());
          if (!tail) break;
        }
      }
    }
  } else {
    if (make_room(&rec, static_cast<std::size_t>(rec_totlen(rec)))) first_new = copy_after(rec, rec);
  }
  if (first_new) {
    if (g_services.set_modified) g_services.set_modified();
    if (g_services.set_pick_buffer_dirty) g_services.set_pick_buffer_dirty(1);
    if (g_services.model_tree_changed) g_services.model_tree_changed(first_new);
  }
  g_duplicating = false;
  return first_new ? 1 : 0;
}
