#include "model/ops/support_ops.h"

#include <algorithm>
#include <functional>
#include <new>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/shell.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_results.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/ops/boolean_ops.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/io/triangle_collect.h"
#include "model/triangle_topology.h"

namespace {

std::ptrdiff_t g_part_at = -1;
VolumeSupportValues g_values;
SupportPrimitiveMaker g_maker = nullptr;
SupportMarkQuestion g_question = nullptr;
constexpr int kNameWidth = 32;

int32_t level(const int32_t* rec) { return get_record_listdepth(rec); }

// The level-1 group holding the record (itself for a group); null for the
// ROOT or a record outside the model.
const int32_t* top_group(const int32_t* rec) {
  if (!rec || !model_buffer || level(rec) == LEVEL_ROOT) return nullptr;
  const int32_t* r = rec;
  while (r && level(r) > LEVEL_GROUP) r = find_parent_record(const_cast<int32_t*>(r), model_buffer);
  return r && level(r) == LEVEL_GROUP ? r : nullptr;
}

bool holds_kind(const int32_t* group, std::initializer_list<int32_t> kinds) {
  bool found = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    for (int32_t k : kinds)
      if (get_record_word20(c) == k) found = true;
    return !found;
  });
  return found;
}

bool is_support_group(const int32_t* g) {
  return g && level(g) == LEVEL_GROUP &&
         (get_record_word22_bit0(g) || holds_kind(g, {kKindBaseBlock, kKindVolumeSupport}));
}

// Inserts a copy of src right after rec in the model; the copy or null.
int32_t* insert_after(std::ptrdiff_t rec_at, const std::vector<int32_t>& src) {
  model_buffer_make_room(src.size(), nullptr);
  int32_t* rec = model_buffer + rec_at;
  const std::ptrdiff_t end = rec_at + rec_totlen(rec);
  int32_t* at = nextinsert(rec, model_buffer, src.data());
  if (at)
    model_nodes_shift_pointers(model_list_head, model_buffer + end,
                               static_cast<std::ptrdiff_t>(src.size()));
  return at;
}

std::vector<int32_t> new_header(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(h.data(), listtype, subtype);
  return h;
}

// The records directly under rec, in order.
std::vector<const int32_t*> child_records(const int32_t* rec) {
  std::vector<const int32_t*> out;
  rec_for_each_child(rec, [&](const int32_t* k) {
    out.push_back(k);
    return true;
  });
  return out;
}

// The points of a point list: n and a pointer to the floats (as words).
int point_count(const int32_t* list) { return rec_datalen(list) / 3; }
float point_coord(const int32_t* list, int i, int k) {
  return word_float(list[rec_headlen(list) + 3 * i + k]);
}

}  // namespace

int group_flag_a_or_special(const int32_t* rec) { return is_support_group(top_group(rec)) ? 1 : 0; }

int group_has_generated_supports(const int32_t* rec) {
  const int32_t* g = top_group(rec);
  return g && get_record_word22_bit0(g) &&
                 holds_kind(g, {kKindSupport, kKindSupportWall, kKindSoftSupport})
             ? 1
             : 0;
}

int part_group_before(const int32_t* group, int32_t** part) {
  if (part) *part = nullptr;
  if (!group || !model_buffer) return 0;
  int32_t* prev = nullptr;
  bool found = false;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (c == group) {
      found = true;
      return false;
    }
    prev = c;
    return true;
  });
  if (!found || !prev || is_support_group(prev)) return 0;
  if (part) *part = prev;
  return 1;
}

int32_t* support_group_after(int32_t* part) {
  if (!part || !model_buffer) return nullptr;
  g_part_at = part - model_buffer;
  int32_t* next = rec_end(part);
  if (next >= rec_end(model_buffer) || rec_totlen(next) <= 0) return nullptr;
  if (group_has_generated_supports(next)) return nullptr;
  return holds_kind(next, {kKindBaseBlock, kKindVolumeSupport}) ? next : nullptr;
}

int32_t* new_support_group(int32_t* part, const std::string& suffix) {
  if (!part || !model_buffer) return nullptr;
  g_part_at = part - model_buffer;
  std::vector<int32_t> g = new_header(NODE, GROUP);
  std::string name = entity_display_name(part);
  set_name_suffix(name, suffix, kNameWidth);
  set_record_name(g.data(), name.c_str());
  entity_set_color_index(0, g.data());
  set_group_word20(g.data(), 1);
  return insert_after(g_part_at, g);
}

int32_t* remembered_part() {
  if (!model_buffer || g_part_at <= 0 || g_part_at >= rec_totlen(model_buffer)) return nullptr;
  return model_buffer + g_part_at;
}

int32_t* find_base_block(int32_t* group) {
  int32_t* found = nullptr;
  if (!group) return nullptr;
  rec_for_each_child(group, [&](int32_t* c) {
    if (get_record_word20(c) == kKindBaseBlock) found = c;
    return !found;
  });
  return found;
}

VolumeSupportValues& volume_support_values() { return g_values; }
void set_support_primitive_maker(SupportPrimitiveMaker maker) { g_maker = maker; }

int32_t* volume_support_base_block() {
  if (!g_values.base) return nullptr;
  int32_t* part = remembered_part();
  float box[6];
  if (!part || !model_record_box(part, box)) return nullptr;
  SupportPrimitive p;
  p.box = 1;
  p.extent[0] = box[3] - box[0] + 2.0 * g_values.margin;
  p.extent[1] = box[4] - box[1] + 2.0 * g_values.margin;
  p.extent[2] = g_values.top - g_values.bottom;
  p.centre[0] = (box[0] + box[3]) / 2.0;
  p.centre[1] = (box[1] + box[4]) / 2.0;
  p.centre[2] = g_values.bottom + (g_values.top - g_values.bottom) / 2.0;
  int32_t* made = g_maker ? g_maker(p) : nullptr;
  if (made) set_record_word20(made, kKindBaseBlock);
  return made;
}

SupportPrimitive volume_support_shape(int type, double size, double top, double offset, double x,
                                      double y, double z) {
  SupportPrimitive p;
  p.box = type == 1;
  const double height = g_values.base ? z - top + offset : z + offset;
  p.extent[0] = p.extent[1] = size;
  p.extent[2] = height;
  p.centre[0] = x;
  p.centre[1] = y;
  const double lift = p.box ? 0.00001 : 0.0;
  p.centre[2] = (g_values.base ? top : 0.0) + height / 2.0 + lift;
  return p;
}

int volume_support_primitive(int type, double size, double top, double offset, double x, double y,
                             double z) {
  if (g_maker) g_maker(volume_support_shape(type, size, top, offset, x, y, z));
  return 1;
}

bool model_record_box(int32_t* rec, float box[6]) {
  if (!rec) return false;
  if (rec_subtype(rec) == ICKTXT) {
    box[0] = box[1] = box[2] = 3e38f;
    box[3] = box[4] = box[5] = -3e38f;
    return mesh_bounds(rec, box, box + 3) == 1 && box[0] <= box[3];
  }
  return record_box(rec, box) != 0;
}

int collect_faces_in_box(int32_t* model, const float box[6], int remove,
                         std::vector<int32_t>* out) {
  if (!out || !model) return 0;
  out->clear();
  try {
    std::vector<int32_t> poly = new_header(NODE, POLYHD);
    const std::vector<int32_t> face = new_header(POLYG3, FACE);
    auto add = [&](const float* corners) {
      std::vector<int32_t> f = face;
      for (int k = 0; k < 9; ++k) f.push_back(float_word(corners[k]));
      f[W_DATALEN] = 9;
      poly.insert(poly.end(), f.begin(), f.end());
      poly[W_DATALEN] += static_cast<int32_t>(f.size());
    };
    if (rec_subtype(model) == ICKTXT) {
      // A triangle model: its triangles near the box.
      MeshContext* ctx = mesh_context_new();
      if (!ctx) return 0;
      TriCell* list = nullptr;
      int count = 0;
      const int ok = icktxt_collect_triangles(model, &list, &count, nullptr);
      for (TriCell* c = list; ok && c; c = c->next) {
        const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
        if (!t) continue;
        float corners[9], tb[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
        for (int k = 0; k < 3; ++k) {
          const float p[3] = {t->v[k]->x, t->v[k]->y, t->v[k]->z};
          for (int a = 0; a < 3; ++a) {
            corners[3 * k + a] = p[a];
            tb[a] = std::min(tb[a], p[a]);
            tb[a + 3] = std::max(tb[a + 3], p[a]);
          }
        }
        if (boxes_overlap(tb, box)) add(corners);
      }
      trilist_free(&list, ctx);
      mesh_context_free(ctx);
      if (!ok) return 0;
    } else {
      std::vector<std::ptrdiff_t> gone;
      rec_for_each_child(model, [&](int32_t* o) {
        rec_for_each_child(o, [&](int32_t* f) {
          float fb[6];
          if (rec_datalen(f) == 9 && get_record_bbox3d(f, fb, 0) && boxes_overlap(fb, box)) {
            std::vector<int32_t> copy(f, rec_end(f));
            poly.insert(poly.end(), copy.begin(), copy.end());
            poly[W_DATALEN] += static_cast<int32_t>(copy.size());
            if (remove) gone.push_back(f - model_buffer);
          }
          return true;
        });
        return true;
      });
      std::sort(gone.begin(), gone.end(), std::greater<>());
      for (std::ptrdiff_t off : gone) delete_record(model_buffer + off, model_buffer);
    }
    *out = new_header(NODE, GROUP);
    out->insert(out->end(), poly.begin(), poly.end());
    (*out)[W_DATALEN] = static_cast<int32_t>(poly.size());
    return 1;
  } catch (const std::bad_alloc&) {
    out->clear();
    return 0;
  }
}

int volume_support_trim(int32_t* support, int32_t** part, int32_t** next) {
  int32_t* p = remembered_part();
  if (part) *part = p;
  float sb[6];
  if (!p || !support || !model_record_box(support, sb)) return 0;
  std::vector<int32_t> near;
  if (!collect_faces_in_box(p, sb, 0, &near) || rec_datalen(near.data()) <= 0) return 0;
  std::vector<int32_t> cutter;
  if (!convert_to_icktxt(near.data(), &cutter, ICKTXT_DEFAULT_COLOUR) || cutter.empty()) return 0;
  // The support as a triangle model of its own, outside the model.
  std::vector<int32_t> body = new_header(NODE, GROUP);
  body.insert(body.end(), support, rec_end(support));
  body[W_DATALEN] = rec_totlen(support);
  set_record_word20(body.data() + rec_headlen(body.data()), kKindVolumeSupport);
  std::vector<int32_t> a;
  const int made_a = convert_to_icktxt(body.data(), &a, ICKTXT_DEFAULT_COLOUR);
  int32_t* result = nullptr;
  if (made_a && !a.empty()) {
    BooleanOperands ops;
    ops.a = a.data();
    ops.b = cutter.data();
    const std::ptrdiff_t support_at = support - model_buffer;
    result = boolean_run(BOOLEAN_DIFFERENCE_DETACHED, 0, 0, ops, "", nullptr);
    support = model_buffer + support_at;
    release_group_mesh_topology(a.data());
  }
  release_group_mesh_topology(cutter.data());
  if (!result || rec_datalen(result) <= 0) return 0;
  clamp_to_band(result, g_values.top, g_values.zcomp, 3);
  const int32_t* object = result + rec_headlen(result);
  const std::vector<int32_t> replacement(object, rec_end(object));
  const std::ptrdiff_t support_at = support - model_buffer;
  const std::ptrdiff_t end = support_at + rec_totlen(support);
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(replacement.size()) - rec_totlen(support);
  model_buffer_make_room(replacement.size(), &support);
  if (!replace_record(support, model_buffer, replacement.data())) return 0;
  if (delta) model_nodes_shift_pointers(model_list_head, model_buffer + end, delta);
  p = remembered_part();
  if (part) *part = p;
  if (next && p) *next = rec_end(p);
  return 0;
}

int boxes_overlap(const float a[6], const float b[6]) {
  for (int k = 0; k < 3; ++k)
    if (a[k] >= b[k + 3] || b[k] >= a[k + 3]) return 0;
  return 1;
}

void clamp_to_band(int32_t* rec, double level_z, double step, int axis) {
  if (!rec || axis < 1 || axis > 3) return;
  const int32_t lt = rec_listtype(rec);
  if ((lt == POLYL3 || lt == POLYG3) && rec_datalen(rec) > 0 && rec_datalen(rec) % 3 == 0) {
    for (int i = 0; i < point_count(rec); ++i) {
      int32_t& w = rec[rec_headlen(rec) + 3 * i + axis - 1];
      double v = word_float(w);
      if (v > level_z + step)
        v -= step;
      else if (v < level_z - step)
        v += step;
      w = float_word(static_cast<float>(v));
    }
    return;
  }
  if (lt == NODE)
    rec_for_each_child(rec, [&](int32_t* c) {
      clamp_to_band(c, level_z, step, axis);
      return true;
    });
}

void set_support_mark_question(SupportMarkQuestion ask) { g_question = ask; }

void set_part_support_marks(int32_t* group, int mark) {
  if (!group) return;
  const int on = mark == 2 ? 1 : 0;
  set_record_word22_bit0(group, on);
  rec_for_each_child(group, [&](int32_t* c) {
    set_record_word22_bit0(c, on);
    if (kind_is_triangle_model(get_record_word20(c)))
      set_record_word20(c, on ? kKindSupport : kKindPartModel);
    return true;
  });
}

int mark_part_or_support(int32_t* group) {
  if (!group) return 0;
  const int current = get_record_word22_bit0(group) ? 2 : 1;
  const int mark = g_question ? g_question(current, 0) : current;
  if (mark != 1 && mark != 2) return 0;
  set_part_support_marks(group, mark);
  return 1;
}

int mark_support_on_input(const std::string& file_name, int32_t* group) {
  std::string stem = file_name;
  const std::size_t slash = stem.find_last_of('/');
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  if (stem.size() < 2 || stem.compare(stem.size() - 2, 2, "_s") != 0) return 1;
  const int mark = g_question ? g_question(2, 1) : 2;
  if (mark != 1 && mark != 2) return 0;
  set_part_support_marks(group, mark);
  return 1;
}

int internal_support_check(const int32_t* group, int counts[2]) {
  counts[0] = counts[1] = 0;
  if (!group) return 1;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (get_record_word20(c) != kKindSupportCurves) return true;
    const std::vector<const int32_t*> curves = child_records(c);
    if (curves.size() != 2)
      ++counts[1];
    else if (point_count(curves[0]) != point_count(curves[1]))
      ++counts[0];
    return true;
  });
  return counts[0] == 0 && counts[1] == 0 ? 1 : 0;
}

int32_t* internal_support_walls(int32_t* group, const std::string& suffix, int* failure) {
  if (failure) *failure = 0;
  if (!group || !model_buffer) return nullptr;
  std::vector<int32_t> poly;
  int made = 0;
  try {
    poly = new_header(NODE, POLYHD);
    const std::vector<int32_t> face = new_header(POLYG3, FACE);
    auto add = [&](const float* p, const float* q, const float* r) {
      std::vector<int32_t> f = face;
      for (const float* pt : {p, q, r})
        for (int k = 0; k < 3; ++k) f.push_back(float_word(pt[k]));
      f[W_DATALEN] = 9;
      poly.insert(poly.end(), f.begin(), f.end());
      poly[W_DATALEN] += static_cast<int32_t>(f.size());
      ++made;
    };
    rec_for_each_child(group, [&](const int32_t* c) {
      if (get_record_word20(c) != kKindSupportCurves) return true;
      const std::vector<const int32_t*> curves = child_records(c);
      if (curves.size() != 2) return true;
      const int32_t* a = curves[0];
      const int32_t* b = curves[1];
      const int n = point_count(a);
      if (n != point_count(b) || n < 2) return true;
      auto pt = [](const int32_t* l, int i, float out[3]) {
        for (int k = 0; k < 3; ++k) out[k] = point_coord(l, i, k);
      };
      float a0[3], a1[3], b0[3], b1[3];
      for (int k = 1; k < n; ++k) {
        pt(a, k - 1, a0);
        pt(a, k, a1);
        pt(b, k - 1, b0);
        pt(b, k, b1);
        add(a0, a1, b0);
        add(a1, b1, b0);
      }
      if (rec_listtype(a) == POLYG3) {
        pt(a, n - 1, a0);
        pt(a, 0, a1);
        pt(b, n - 1, b0);
        pt(b, 0, b1);
        add(a0, a1, b0);
        add(a1, b1, b0);
      }
      return true;
    });
    if (!made) return nullptr;
    set_record_word22_bit0(poly.data(), 1);
    entity_set_color_index(kKindSupportWall, poly.data());
    set_record_word20(poly.data(), kKindSupportWall);
    std::vector<int32_t> g = new_header(NODE, GROUP);
    std::string name = entity_display_name(group);
    set_name_suffix(name, suffix, kNameWidth);
    set_record_name(g.data(), name.c_str());
    set_record_word22_bit0(g.data(), 1);
    entity_set_color_index(kKindSupportWall, g.data());
    g.insert(g.end(), poly.begin(), poly.end());
    g[W_DATALEN] = static_cast<int32_t>(poly.size());
    // Right after the curve group's level-1 group.
    const int32_t* top = top_group(group);
    if (!top) return nullptr;
    return insert_after(top - model_buffer, g);
  } catch (const std::bad_alloc&) {
    if (failure) *failure = 1;
    return nullptr;
  }
}

namespace {
void (*g_tree_hook)(int32_t*) = nullptr;
constexpr int32_t kKindCurveProfile = 78;
constexpr int32_t kMsgNotCurves = 199;
}  // namespace

void set_support_tree_hook(void (*changes_to_model_tree)(int32_t* rec)) {
  g_tree_hook = changes_to_model_tree;
}

int32_t* curve_support_profile(int32_t* set) {
  if (!set || !model_buffer) return nullptr;
  const int32_t mt = get_record_maintype(set);
  if (mt != 200 && mt != 300) {
    show_message(kMsgNotCurves);
    return nullptr;
  }
  if (rec_subtype(set) == INTERSET2) stamp_record_modified(set, 9999);
  int32_t* parent = find_parent_record(set, model_buffer);
  if (rec_subtype(set) == DPROJSET || (parent && rec_subtype(parent) == DPROJSET)) {
    MsgBoxOk("Profile exists, using that.");
    return set;
  }
  set[W_SUBTYPE] = DPROJSET;
  set_record_word20(set, kKindCurveProfile);
  rec_for_each_child(set, [](int32_t* c) {
    c[W_SUBTYPE] = DPROJ;
    return true;
  });
  return set;
}

int32_t* curve_support_flatten_to_previous(int32_t* curve) {
  if (!curve || !model_buffer) return nullptr;
  int32_t* set = find_parent_record(curve, model_buffer);
  if (!set) return nullptr;
  int32_t* prev = nullptr;
  rec_for_each_child(set, [&](int32_t* c) {
    if (c == curve) return false;
    prev = c;
    return true;
  });
  if (!prev || rec_datalen(prev) < 3) return nullptr;
  const int32_t z = prev[rec_headlen(prev) + 2];
  for (int i = 0; i < point_count(curve); ++i) curve[rec_headlen(curve) + 3 * i + 2] = z;
  const std::ptrdiff_t prev_at = prev - model_buffer;
  const int32_t len = rec_totlen(prev);
  const std::ptrdiff_t end = prev_at + len;
  if (ModelNode* n = model_node_find(prev)) model_node_set_entity(n, nullptr);
  if (!delete_record(prev, model_buffer)) return nullptr;
  model_nodes_shift_pointers(model_list_head, model_buffer + end, -len);
  int32_t* moved = model_buffer + prev_at;
  if (g_tree_hook) g_tree_hook(moved);
  return moved;
}

int32_t* curve_support_set_reference(int32_t* curve) {
  if (!curve || !model_buffer || rec_datalen(curve) < 3) return curve;
  const float x = point_coord(curve, 0, 0), y = point_coord(curve, 0, 1), z = point_coord(curve, 0, 2);
  set_record_vector23(curve, x, y, z);
  if (int32_t* set = find_parent_record(curve, model_buffer)) set_record_vector23(set, x, y, z);
  if (g_tree_hook) g_tree_hook(curve);
  return curve;
}

namespace {
InternalSupportValues g_internal;
int (*g_project)(int32_t*) = nullptr;
constexpr int32_t kCurveSetInternal = 305;
}  // namespace

InternalSupportValues& internal_support_values() { return g_internal; }
void set_curve_projection_hook(int (*project)(int32_t*)) { g_project = project; }

int32_t* internal_support_curves(int32_t* current, const int32_t* curve) {
  if (!current || !curve || !model_buffer || rec_datalen(curve) < 3 ||
      rec_datalen(curve) % 3 != 0)
    return nullptr;
  const int32_t* top = top_group(current);
  if (!top) return nullptr;
  std::vector<int32_t> projected(curve, rec_end(curve));
  if (g_project) g_project(projected.data());
  auto moved = [&](bool set_z, double z) {
    std::vector<int32_t> c = projected;
    for (int i = 0; i < point_count(c.data()); ++i) {
      int32_t& w = c[static_cast<std::size_t>(rec_headlen(c.data()) + 3 * i + 2)];
      w = float_word(static_cast<float>(set_z ? z : word_float(w) + z));
    }
    return c;
  };
  std::vector<int32_t> set = new_header(NODE, kCurveSetInternal);
  set_record_word20(set.data(), kKindSupportCurves);
  std::vector<std::vector<int32_t>> curves{moved(false, g_internal.z_move)};
  if (g_internal.copy_mode == 1) curves.push_back(moved(true, g_internal.z_level));
  if (g_internal.copy_mode == 2) curves.push_back(moved(false, g_internal.z_distance));
  std::size_t last_at = 0;
  for (const auto& c : curves) {
    last_at = set.size();
    set.insert(set.end(), c.begin(), c.end());
    set[W_DATALEN] += static_cast<int32_t>(c.size());
  }
  const std::ptrdiff_t group_at = top - model_buffer;
  model_buffer_make_room(set.size(), nullptr);
  int32_t* g = model_buffer + group_at;
  const std::ptrdiff_t end = group_at + rec_totlen(g);
  int32_t* at = lastinsert(g, model_buffer, set.data());
  if (!at) return nullptr;
  model_nodes_shift_pointers(model_list_head, model_buffer + end,
                             static_cast<std::ptrdiff_t>(set.size()));
  return at + last_at;
}
