#include "core/finders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"

using namespace hook;

namespace {

constexpr const char* kAllName = "ALL";
constexpr const char* kSceneGroupName = "SCENE";
constexpr const char* kMatName = "MAT";
constexpr const char* kPartNameFormat = "part%d";
constexpr int kNameFieldBytes = 16;
constexpr int kGroupNameFieldBytes = 32;
constexpr int kQueryTextBytes = 256;
constexpr int kMaxWireframeDoublings = 24;

constexpr int kMsgAskPartName = 1670, kMsgAskGroupChild = 1671, kMsgAskListChild = 1672;
constexpr int kMsgEmptyName = 331, kMsgPickGroupChild = 332, kErrPickModel = 333,
              kMsgGroupChildRange = 334, kErrListOfLists = 335, kErrEmptyList = 336,
              kMsgListChildRange = 337, kMsg330 = 330;

bool g_snap_enabled = true;

bool before(const int32_t* a, const int32_t* b) { return std::less<const int32_t*>()(a, b); }

// Level of a kind without reporting unknown kinds.
int level_of(const int32_t* r) { return listdepth_of_subtype(rec_subtype(r)); }
bool is_object(const int32_t* r) { return r && level_of(r) == LEVEL_OBJECT; }
bool is_node(const int32_t* r) { return r && rec_listtype(r) == NODE; }
bool is_surface_class(const int32_t* r) { return r && get_record_maintype(r) == SURFACE; }
bool is_marked(const int32_t* r) { return record_state_bit1_set(r); }
bool is_point_list3d(const int32_t* r) { return rec_listtype(r) >= 31 && rec_listtype(r) <= 36; }
bool is_point_list2d(const int32_t* r) { return rec_listtype(r) >= 21 && rec_listtype(r) <= 26; }
bool is_trailer(const int32_t* r) {
  return rec_subtype(r) == INTERSET2 || rec_subtype(r) == TEXTURE_SPACE;
}

// Children of a NODE list, walked without leaving the parent: the first child,
// and the one after c; null at the end or at a child that does not fit.
int32_t* fitting(int32_t* parent, int32_t* c) {
  int32_t* end = rec_end(parent);
  if (end - c < 4) return nullptr;
  const int64_t h = c[W_HEADLEN], d = c[W_DATALEN];
  if (h < 4 || d < 0 || h + d > end - c) return nullptr;
  return c;
}
int32_t* first_child(int32_t* parent) {
  if (!is_node(parent) || rec_headlen(parent) < 4 || rec_datalen(parent) <= 0) return nullptr;
  return fitting(parent, rec_data(parent));
}
int32_t* next_child(int32_t* parent, int32_t* c) { return fitting(parent, rec_end(c)); }
const int32_t* first_child(const int32_t* p) { return first_child(const_cast<int32_t*>(p)); }
const int32_t* next_child(const int32_t* p, const int32_t* c) {
  return next_child(const_cast<int32_t*>(p), const_cast<int32_t*>(c));
}

int32_t* nth_child(int32_t* list, int n) {
  int k = 0;
  for (int32_t* c = first_child(list); c; c = next_child(list, c))
    if (++k == n) return c;
  return nullptr;
}

int child_count(const int32_t* list) {
  int k = 0;
  for (const int32_t* c = first_child(list); c; c = next_child(list, c)) ++k;
  return k;
}

bool name_equals(const int32_t* r, const char* name) { return record_name(r) == name; }

// The GROUP-level record that encloses r (r itself when it is one); null when
// none lies between r and the model.
int32_t* enclosing_group(int32_t* r, int32_t* model) {
  while (r && r != model) {
    if (level_of(r) == LEVEL_GROUP) return r;
    r = find_parent_record(r, model);
  }
  return nullptr;
}

bool box_valid(const float b[6]) { return b[3] >= b[0] && b[4] >= b[1] && b[5] >= b[2]; }

void box_empty(float b[6]) {
  for (int i = 0; i < 3; ++i) {
    b[i] = 1e30f;
    b[i + 3] = -1e30f;
  }
}

void box_merge(float b[6], const float o[6]) {
  for (int i = 0; i < 3; ++i) {
    b[i] = std::min(b[i], o[i]);
    b[i + 3] = std::max(b[i + 3], o[i + 3]);
  }
}

void merge_record_box(float b[6], int32_t* r) {
  float o[6];
  if (get_record_bbox3d(r, o, 1)) box_merge(b, o);
}

// ---- Output trees in a caller's block --------------------------------------------------

struct BoundedOut {
  int32_t* root;
  std::size_t capacity;
  bool ok = true;

  bool fits(const int32_t* src) const {
    return static_cast<std::size_t>(rec_totlen(root)) + static_cast<std::size_t>(rec_totlen(src)) <=
           capacity;
  }
  // Appends a copy of src as the last child of list (a list of this tree).
  // Copies keep no mesh-context handle.
  int32_t* append(int32_t* list, const int32_t* src) {
    int32_t* at = fits(src) ? lastinsert(list, root, src) : nullptr;
    if (!at) ok = false;
    else clear_mesh_context_handles(at);
    return at;
  }
};

// Makes the block an empty record of the kind; false when its header does not fit.
bool init_bounded(int32_t* block, std::size_t capacity, int32_t subtype) {
  if (!block || capacity < static_cast<std::size_t>(get_header_length_for_subtype(subtype)))
    return false;
  init_record(block, NODE, subtype);
  return true;
}

// ---- Growing output lists ----------------------------------------------------------------

// A list of *capacity words grown to fit a copy of src; false when it cannot grow.
bool grow_for(int32_t** list, std::size_t* capacity, const int32_t* src, bool or_exit) {
  const std::size_t need =
      static_cast<std::size_t>(rec_totlen(*list)) + static_cast<std::size_t>(rec_totlen(src));
  if (need <= *capacity) return true;
  const std::size_t want = std::max(2 * *capacity, or_exit ? need : 2 * need);
  if (or_exit) return grow_work_buffer_or_exit(list, capacity, want) != 0;
  return grow_work_buffer(list, capacity, want) != 0;
}

// A new NODE / 203 list of n words in *list (an earlier block is released).
void start_curve_list(int32_t** list, std::size_t* capacity, std::size_t n) {
  if (*list) free_words(*list);
  n = std::max<std::size_t>(n, static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)));
  *list = alloc_words(n);
  *capacity = n;
  init_record(*list, NODE, INTERSET3);
}

// The iso-curve wireframe of a SURFACE-class object in *buffer (*size words,
// doubled until it fits); the trim set is used when given. Null when the
// wireframe cannot be built.
int32_t* build_wireframe(const int32_t* surface, const int32_t* trim, int32_t** buffer,
                         std::size_t* size) {
  if (!*buffer || *size == 0) grow_work_buffer_or_exit(buffer, size, kSurfaceBufferWords);
  const int su = display_level_steps(0), sv = display_level_steps(1), sc = display_level_steps(2);
  const bool bspline = get_record_curve_form(surface) == BSPLINE;
  for (int tries = 0; tries < kMaxWireframeDoublings; ++tries) {
    const int done =
        bspline ? bspline_surface_wireframe(surface, su, sv, sc, trim, nullptr, *buffer, *size)
                : bezier_surface_wireframe(surface, su, sv, sc, trim, nullptr, *buffer, *size);
    if (done < 0) return nullptr;
    if (done) return *buffer;
    grow_work_buffer_or_exit(buffer, size, 2 * *size);
  }
  return nullptr;  // a builder that never fits gives nothing
}

const int32_t* trim_after(int32_t* parent, int32_t* c) {
  int32_t* n = next_child(parent, c);
  return n && rec_subtype(n) == INTERSET2 ? n : nullptr;
}

}  // namespace

std::string record_name(const int32_t* r) {
  const char* p = get_record_name(r);
  const int field = rec_subtype(r) != ROOT && get_record_maintype(r) == GROUP
                        ? kGroupNameFieldBytes
                        : kNameFieldBytes;
  return std::string(p, strnlen(p, field));
}

// ---- Finding records ---------------------------------------------------------------

bool record_matches_kind(const int32_t* rec, int32_t code) {
  if (!rec) return false;
  const int32_t main = get_maintype_of(code);
  if (main == ROOT) return false;
  if (main == code) return get_record_maintype(rec) == code;
  return rec_subtype(rec) == code;
}

int find_child_by_name(int32_t** out, int32_t* list, const char* name) {
  if (!list || !name) return 0;
  for (int32_t* c = first_child(list); c; c = next_child(list, c)) {
    if (name_equals(c, name)) {
      if (out) *out = c;
      return 1;
    }
  }
  return 0;
}

int find_child_by_name_from_end(int32_t** out, int32_t* list, const char* name) {
  if (!list || !name) return 0;
  int32_t* found = nullptr;
  for (int32_t* c = first_child(list); c; c = next_child(list, c))
    if (name_equals(c, name)) found = c;
  if (!found) return 0;
  if (out) *out = found;
  return 1;
}

bool in_model_tree(const int32_t* rec) {
  return rec && model_buffer && rec >= model_buffer && rec < rec_end(model_buffer);
}

bool model_group_holds(const int32_t* rec, int32_t code) {
  if (!in_model_tree(rec) || get_record_listdepth(rec) == LEVEL_ROOT) return false;
  int32_t* r = const_cast<int32_t*>(rec);
  return find_first_in_group(&r, model_buffer, code) != 0;
}

int find_first_in_group(int32_t** rec, int32_t* model, int32_t code) {
  if (!rec || !*rec || !model || get_maintype_of(code) == ROOT) return 0;
  int32_t* group = enclosing_group(*rec, model);
  if (!group) return 0;
  for (int32_t* c = first_child(group); c; c = next_child(group, c)) {
    if (record_matches_kind(c, code)) {
      *rec = c;
      return 1;
    }
  }
  return 0;
}

int find_next_of_type(int32_t** rec, int32_t* model, int32_t code) {
  if (!rec || !*rec || !model) return 0;
  int32_t* r = *rec;
  if (is_object(r)) {
    if (int32_t* parent = find_parent_record(r, model)) {
      for (int32_t* c = next_child(parent, r); c; c = next_child(parent, c)) {
        if (record_matches_kind(c, code)) {
          *rec = c;
          return 1;
        }
      }
    }
  }
  return find_first_in_group(rec, model, code);
}

int32_t* find_next_marked_surface(int32_t* current, const int32_t* skip, int32_t* model) {
  if (!current || !model || !is_node(model)) return nullptr;
  int32_t* data = rec_data(model);
  int32_t* end = rec_end(model);
  auto wanted = [&](const int32_t* r) {
    return is_surface_class(r) && is_object(r) && r != skip && is_marked(r);
  };
  int32_t* r = current;
  bool landed = false;
  if (current == model) {
    r = first_child(model);
    landed = true;
  }
  while (r && !before(r, data) && before(r, end)) {
    // A search that lands on a surface object looks at it first.
    if (landed && wanted(r)) return r;
    int32_t* prev = r;
    int32_t* found = r;
    bool ok = find_next_of_type(&found, model, SURFACE) != 0;
    while (ok && is_surface_class(found) && before(prev, found) &&
           (found == skip || !is_marked(found))) {
      prev = found;
      ok = find_next_of_type(&found, model, SURFACE) != 0;
    }
    if (ok && is_surface_class(found) && before(prev, found)) return found;
    // Nothing further in this group: go on after it.
    int32_t* last = ok ? found : prev;
    if (level_of(last) == LEVEL_GROUP) {
      r = rec_end(last);
    } else {
      int32_t* parent = find_parent_record(last, model);
      r = !parent || parent == model ? rec_end(last) : rec_end(parent);
    }
    landed = true;
  }
  return nullptr;
}

void find_bounding_record(int32_t* tree, const char* name, int32_t** out) {
  if (!tree || !name || !out) return;
  const int level = level_of(tree);
  if (level == LEVEL_OBJECT) {
    if (rec_subtype(tree) == BOUNDING && name_equals(tree, name)) *out = tree;
    return;
  }
  if (level != LEVEL_ROOT && level != LEVEL_GROUP) return;
  for (int32_t* c = first_child(tree); c; c = next_child(tree, c)) find_bounding_record(c, name, out);
}

int32_t* find_material_by_name(int32_t* model, const char* name) {
  if (!model || !name) return nullptr;
  int32_t* found = nullptr;
  rec_for_each_child(model, [&](int32_t* g) {
    if (rec_subtype(g) != MATERIALS) return true;
    rec_for_each_child(g, [&](int32_t* m) {
      if (std::strcmp(get_record_name(m), name) == 0) found = m;
      return !found;
    });
    return !found;
  });
  return found;
}

namespace {

int g_vrml_material_number = 0;

float mean3(const float* c) { return c ? (c[0] + c[1] + c[2]) / 3.0f : 0.0f; }

}  // namespace

int add_vrml_material(float ambient, const float diffuse[3], const float* emissive,
                      float shininess, const float* specular, float transparency,
                      std::string& name) {
  if (!model_buffer) return 0;
  const float props[13] = {diffuse[0], diffuse[1], diffuse[2], ambient, 1.0f, mean3(specular),
                           shininess, mean3(emissive), transparency > 0 ? 1.0f : 0.0f,
                           transparency, transparency, 0.0f, 0.0f};
  const int32_t mat_head = get_header_length_for_subtype(MATERIAL);
  const int32_t prop_head = get_header_length_for_subtype(MATPROP);
  std::vector<int32_t> rec(static_cast<std::size_t>(mat_head + prop_head + 26), 0);
  init_record(rec.data(), NODE, MATERIAL);
  int32_t* prop = rec.data() + mat_head;
  init_record(prop, POLYL2, MATPROP);
  for (int k = 0; k < 13; ++k) {
    prop[prop_head + 2 * k] = float_word(static_cast<float>(k + 1));
    prop[prop_head + 2 * k + 1] = float_word(props[k]);
  }
  prop[W_DATALEN] = 26;
  rec[W_DATALEN] = prop_head + 26;
  const std::string made = "vrml_" + std::to_string(++g_vrml_material_number);
  set_record_name(rec.data(), made.c_str());

  const int32_t group_head = get_header_length_for_subtype(MATERIALS);
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + rec.size() +
                           static_cast<std::size_t>(group_head) + 16;
  if (!model_buffer_room(need)) return 0;
  int32_t* group = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) == MATERIALS) group = g;
    return group == nullptr;
  });
  if (!group) {
    std::vector<int32_t> g(static_cast<std::size_t>(group_head), 0);
    init_record(g.data(), NODE, MATERIALS);
    set_record_name(g.data(), "MAT");
    group = lastinsert(nullptr, model_buffer, g.data());
    if (!group) return 0;
  }
  if (!lastinsert(group, model_buffer, rec.data())) return 0;
  name = made;
  return 1;
}

int32_t* find_preceding_surface(int32_t* rec, int32_t* model) {
  if (!rec || !model || rec == model) return nullptr;
  int32_t* object = rec;
  const int level = level_of(rec);
  if (level == LEVEL_SUBOBJECT) {
    object = find_parent_record(rec, model);
    if (!is_object(object)) return nullptr;
  } else if (level != LEVEL_OBJECT) {
    return nullptr;
  }
  int32_t* group = find_parent_record(object, model);
  if (!group) return nullptr;
  int32_t* best = nullptr;
  for (int32_t* c = first_child(group); c; c = next_child(group, c)) {
    if (is_surface_class(c) || rec_subtype(c) == POLYHD) best = c;
    if (c == object) return best;
  }
  return nullptr;
}

// ---- Collectors -------------------------------------------------------------------

namespace {

void collect_marked(int32_t* tree, BoundedOut& out) {
  for (int32_t* c = first_child(tree); c; c = next_child(tree, c)) {
    if (is_surface_like_record(c)) {
      if (!is_marked(c)) continue;
      out.append(out.root, c);
      for (int32_t* n = next_child(tree, c); n && is_trailer(n); n = next_child(tree, c)) {
        out.append(out.root, n);
        c = n;
      }
    } else if (is_node(c)) {
      collect_marked(c, out);
    } else if (is_marked(c)) {
      int32_t* drawing = first_child(out.root);
      if (drawing && is_node(drawing) && rec_subtype(drawing) == DRAWING)
        out.append(drawing, c);
      else
        out.ok = false;
    }
  }
}

}  // namespace

int collect_marked_objects(int32_t* tree, int32_t* output, std::size_t capacity, int start) {
  if (!output) return 0;
  BoundedOut out{output, capacity};
  if (start) {
    if (!init_bounded(output, capacity, GROUP)) return 0;
    std::vector<int32_t> drawing(static_cast<std::size_t>(get_header_length_for_subtype(DRAWING)));
    init_record(drawing.data(), NODE, DRAWING);
    if (!out.fits(drawing.data()) || !firstinsert(output, output, drawing.data())) return 0;
  }
  if (tree) collect_marked(tree, out);
  return out.ok ? 1 : 0;
}

namespace {

struct CurveList {
  int32_t** list;
  std::size_t* capacity;
};

void append_grown(CurveList& out, const int32_t* src) {
  grow_for(out.list, out.capacity, src, true);
  lastinsert(*out.list, *out.list, src);
}

void append_wireframe_curves(CurveList& out, int32_t* wire) {
  for (int32_t* k = first_child(wire); k; k = next_child(wire, k)) append_grown(out, k);
}

// False when some marked surface gave no wireframe.
bool wireframe_marked(int32_t* tree, CurveList& out) {
  bool all = true;
  for (int32_t* c = first_child(tree); c; c = next_child(tree, c)) {
    if (is_object(c)) {
      if (rec_subtype(c) == POLYHD) continue;
      if (is_surface_class(c)) {
        if (!is_marked(c)) continue;
        int32_t* wire =
            build_wireframe(c, trim_after(tree, c), &surface_buffer_a, &surface_buffer_a_size);
        if (!wire) {
          all = false;
          continue;
        }
        append_wireframe_curves(out, wire);
      } else if (get_record_dimension(c) != 2) {
        for (int32_t* k = first_child(c); k; k = next_child(c, k))
          if (is_marked(k) && is_point_list3d(k)) append_grown(out, k);
      }
    } else if (is_node(c)) {
      all = wireframe_marked(c, out) && all;
    }
  }
  return all;
}

}  // namespace

int wireframe_of_marked_objects(int32_t* tree, int32_t** output, std::size_t* capacity,
                                int start) {
  if (!output || !capacity) return 0;
  if (start) {
    const std::size_t n = surface_buffer_a_size ? surface_buffer_a_size : kSurfaceBufferWords;
    start_curve_list(output, capacity, n);
  }
  if (!*output) return 0;
  if (!tree) return 1;
  CurveList out{output, capacity};
  return wireframe_marked(tree, out) ? 1 : 0;
}

namespace {

// Appends a copy of the record as the model's last child and deletes the old
// one; nothing when the model has no room for the copy.
void move_to_end(int32_t* rec, int32_t* model, bool undo_off) {
  if (!lastinsert(model, model, rec)) return;
  const int saved = record_undo_enabled;
  if (undo_off) record_undo_enabled = 0;
  delete_record(rec, model);
  record_undo_enabled = saved;
}

// Whether a child after rec fails the test.
template <class Pred>
bool some_later_child(int32_t* model, int32_t* rec, Pred allowed) {
  for (int32_t* c = next_child(model, rec); c; c = next_child(model, c))
    if (!allowed(c)) return true;
  return false;
}

}  // namespace

int order_special_groups(int32_t** group, int32_t* model) {
  if (!group || !*group || !model || get_record_maintype(*group) != GROUP) return 0;
  const std::string name = record_name(*group);
  int32_t* rec = nullptr;
  const bool any = find_child_by_name(nullptr, model, kAllName) ||
                   find_child_by_name(nullptr, model, kSceneGroupName) ||
                   find_child_by_name(nullptr, model, kMatName);
  if (any) {
    if (find_child_by_name(&rec, model, kAllName) &&
        some_later_child(model, rec, [](const int32_t* c) {
          return name_equals(c, kSceneGroupName) || name_equals(c, kMatName);
        }))
      move_to_end(rec, model, true);
    if (find_child_by_name(&rec, model, kSceneGroupName) &&
        some_later_child(model, rec, [](const int32_t* c) { return name_equals(c, kMatName); }))
      move_to_end(rec, model, false);
    if (find_child_by_name(&rec, model, kMatName) && next_child(model, rec))
      move_to_end(rec, model, false);
  }
  int32_t* again = nullptr;
  if (!find_child_by_name(&again, model, name.c_str())) {
    *group = nullptr;
    return 0;
  }
  *group = again;
  return 1;
}

// ---- Snap buffer ---------------------------------------------------------------------

namespace {

bool snap_append(CurveList& out, const int32_t* src) {
  if (!g_snap_enabled) return false;
  if (!grow_for(out.list, out.capacity, src, false)) {
    std::fputs("note: not enough memory for snap buffer\n", stderr);
    g_snap_enabled = false;
    return false;
  }
  lastinsert(*out.list, *out.list, src);
  return true;
}

// A curve child as a polyline: B-spline and Bezier forms sampled at the curve
// steps of display level 3, other forms as they are.
void snap_curve(CurveList& out, const int32_t* curve) {
  const int dim = rec_listtype(curve) / 10;
  const int count = rec_datalen(curve) / dim;
  const int form = get_record_curve_form(curve);
  if ((form != BSPLINE && form != BEZIER) || count < 4) {
    snap_append(out, curve);
    return;
  }
  const int steps = display_level_steps(2);
  std::size_t words = polyline_record_size(count, steps, dim);
  if (form == BEZIER) words *= 4;
  std::vector<int32_t> poly(words, 0);
  if (form == BSPLINE) {
    if (dim == 3) tessellate_bspline_curve_3d(curve, 4, count, steps, poly.data());
    else tessellate_bspline_curve_2d(curve, 4, count, steps, poly.data());
  } else {
    if (dim == 3) tessellate_bezier_curve_3d(curve, 4, count, steps, poly.data());
    else tessellate_bezier_curve_2d(curve, 4, count, steps, poly.data());
  }
  snap_append(out, poly.data());
}

bool is_curve_or_line_object(const int32_t* r) {
  const int32_t main = get_record_maintype(r);
  return (main == LINESET || main == CURVESET) && !is_surface_like_record(r) &&
         !is_interset_or_texture_space(r);
}

// False when some marked surface gave no wireframe.
bool snap_walk(int32_t* tree, CurveList& out) {
  bool all = true;
  for (int32_t* c = first_child(tree); c && g_snap_enabled; c = next_child(tree, c)) {
    if (is_object(c)) {
      if (is_surface_class(c)) {
        if (!is_marked(c)) continue;
        // The evaluation buffer keeps its 100 words of slack when it grows.
        std::size_t words = evaluation_buffer ? evaluation_buffer_size + 100 : 0;
        int32_t* wire = build_wireframe(c, trim_after(tree, c), &evaluation_buffer, &words);
        evaluation_buffer_size = words > 100 ? words - 100 : 0;
        if (!wire) {
          all = false;
          continue;
        }
        for (int32_t* k = first_child(wire); k && snap_append(out, k); k = next_child(wire, k)) {
        }
      } else if (rec_subtype(c) == POLYHD) {
        if (!is_marked(c)) continue;
        for (int32_t* k = first_child(c); k && snap_append(out, k); k = next_child(c, k)) {
        }
      } else if (is_curve_or_line_object(c)) {
        if (!is_node(c)) {
          if (is_marked(c) && (is_point_list2d(c) || is_point_list3d(c))) snap_curve(out, c);
          continue;
        }
        for (int32_t* k = first_child(c); k && g_snap_enabled; k = next_child(c, k))
          if (is_marked(k) && (is_point_list2d(k) || is_point_list3d(k))) snap_curve(out, k);
      }
    } else if (is_node(c)) {
      all = snap_walk(c, out) && all;
    }
  }
  return all;
}

}  // namespace

int build_snap_buffer(int32_t* tree, int32_t** output, std::size_t* capacity, int start) {
  if (!output || !capacity || !g_snap_enabled) return 0;
  if (start) {
    const std::size_t n = evaluation_buffer_size ? evaluation_buffer_size : kEvaluationBufferWords;
    start_curve_list(output, capacity, n);
  }
  if (!*output) return 0;
  if (!tree) return 1;
  CurveList out{output, capacity};
  return snap_walk(tree, out) && g_snap_enabled ? 1 : 0;
}

bool snap_buffer_enabled() { return g_snap_enabled; }

// ---- Marked 3D objects ----------------------------------------------------------------

namespace {

void collect_marked_3d(int32_t* tree, BoundedOut& out) {
  std::vector<const int32_t*> taken;  // trailers already copied with their object
  for (int32_t* c = first_child(tree); c; c = next_child(tree, c)) {
    if (is_object(c)) {
      if (std::find(taken.begin(), taken.end(), c) != taken.end()) continue;
      if (is_surface_like_record(c) || rec_subtype(c) == POINTCLOUD) {
        if (!is_marked(c)) continue;
        out.append(out.root, c);
        // The trim and texture records among the LINESET-class records behind it.
        for (int32_t* n = next_child(tree, c);
             n && get_record_maintype(n) == LINESET && !is_surface_like_record(n) &&
             rec_subtype(n) != POINTCLOUD;
             n = next_child(tree, n)) {
          if (!is_trailer(n)) continue;
          out.append(out.root, n);
          taken.push_back(n);
        }
      } else if (get_record_dimension(c) != 2) {
        std::vector<int32_t> head(c, c + rec_headlen(c));
        head[W_DATALEN] = 0;
        int32_t* h = out.append(out.root, head.data());
        if (!h) continue;
        for (int32_t* k = first_child(c); k; k = next_child(c, k))
          if (is_marked(k) && is_point_list3d(k)) out.append(h, k);
        if (rec_datalen(h) == 0) delete_record(h, out.root);
      }
    } else if (is_node(c)) {
      collect_marked_3d(c, out);
    }
  }
}

}  // namespace

int collect_marked_objects_3d(int32_t* tree, int32_t* output, std::size_t capacity, int start) {
  if (!output) return 0;
  if (start && !init_bounded(output, capacity, GROUP)) return 0;
  BoundedOut out{output, capacity};
  if (tree) collect_marked_3d(tree, out);
  return out.ok ? 1 : 0;
}

// ---- Boxes --------------------------------------------------------------------------------

namespace {

void marked_boxes(int32_t* tree, float box[6], bool with_children) {
  for (int32_t* c = first_child(tree); c; c = next_child(tree, c)) {
    const int level = level_of(c);
    if (level == LEVEL_ROOT || level == LEVEL_GROUP) {
      marked_boxes(c, box, with_children);
    } else if (level == LEVEL_OBJECT && is_surface_like_record(c)) {
      if (is_marked(c)) {
        merge_record_box(box, c);
      } else if (with_children && get_record_dimension(c) == 3) {
        for (int32_t* k = first_child(c); k; k = next_child(c, k))
          if (is_marked(k)) merge_record_box(box, k);
      }
    }
  }
}

}  // namespace

int marked_surfaces_box(int32_t* tree, float box[6]) {
  box_empty(box);
  if (tree) marked_boxes(tree, box, false);
  return box_valid(box) ? 1 : 0;
}

int marked_geometry_box(int32_t* tree, float box[6]) {
  box_empty(box);
  if (tree) marked_boxes(tree, box, true);
  return box_valid(box) ? 1 : 0;
}

int record_box(int32_t* rec, float box[6]) {
  if (!rec || rec_datalen(rec) <= 0) return 0;
  return get_record_bbox3d(rec, box, 1) ? 1 : 0;
}

// ---- Copying and splitting ----------------------------------------------------------------

namespace {

bool copy_children(const int32_t* source, int32_t* root, int32_t* list) {
  bool ok = true;
  for (const int32_t* c = first_child(source); c; c = next_child(source, c)) {
    if (is_node(c)) {
      std::vector<int32_t> head(c, c + rec_headlen(c));
      head[W_DATALEN] = 0;
      clear_mesh_context_handles(head.data());
      int32_t* h = lastinsert(list, root, head.data());
      if (!h) return false;
      ok = copy_children(c, root, h) && ok;
    } else if (int32_t* at = lastinsert(list, root, c)) {
      clear_mesh_context_handles(at);
    } else {
      return false;
    }
  }
  return ok;
}

// Whether every 2D point of the tree lies in the region (boundary included);
// false for a tree without points.
bool points_inside(const int32_t* tree, const int32_t* region, bool& any) {
  if (is_node(tree)) {
    for (const int32_t* c = first_child(tree); c; c = next_child(tree, c))
      if (!points_inside(c, region, any)) return false;
    return true;
  }
  if (!is_point_list2d(tree)) return true;
  const int n = rec_datalen(tree) / 2;
  const int32_t* d = tree + rec_headlen(tree);
  for (int i = 0; i < n; ++i) {
    any = true;
    if (point_in_polygon_2d(word_float(d[2 * i]), word_float(d[2 * i + 1]), region) == 0)
      return false;
  }
  return true;
}

}  // namespace

int copy_list_children(const int32_t* source, int32_t* target_root, int32_t* target_list) {
  if (!source || !target_root || !target_list) return 0;
  // The source may lie in the target's buffer, where inserts move it.
  const std::vector<int32_t> copy(source, source + rec_totlen(source));
  return copy_children(copy.data(), target_root, target_list) ? 1 : 0;
}

int split_children_by_region(const int32_t* source, int32_t* outside,
                             std::size_t outside_capacity, int32_t* inside,
                             std::size_t inside_capacity, const int32_t* region, int mode,
                             const float view_dir[3]) {
  if (!source || !outside || !region ||
      outside_capacity < static_cast<std::size_t>(rec_headlen(source)))
    return 0;
  const std::vector<int32_t> src(source, source + rec_totlen(source));
  copy_record_header(outside, src.data());

  // The source seen along the view direction, reduced to 2D.
  std::vector<int32_t> turned(src);
  float dir[3] = {0, 0, 1};
  if (view_dir) copy_point3d(dir, view_dir);
  const float origin[3] = {0, 0, 0};
  float m[12], minv[12];
  make_axis_alignment_matrices(origin, dir, m, minv);
  transform_record_3d(turned.data(), m);
  std::vector<int32_t> flat(src.size(), 0);
  convert_record_3d_to_2d(turned.data(), flat.data());

  BoundedOut out{outside, outside_capacity};
  BoundedOut in{inside, inside_capacity};
  const int32_t* c = first_child(src.data());
  const int32_t* f = first_child(flat.data());
  for (; c && f; c = next_child(src.data(), c), f = next_child(flat.data(), f)) {
    bool any = false;
    const bool wholly_inside = points_inside(f, region, any) && any;
    if (!wholly_inside) {
      out.append(outside, c);
    } else if (mode == 2) {
      if (inside) in.append(inside, c);
      else in.ok = false;
    }
  }
  return out.ok && in.ok ? 1 : 0;
}

// ---- Asking the user -----------------------------------------------------------------

int new_part_group(int32_t** group, int32_t* model) {
  if (!group || !model) return 0;
  char answer[kQueryTextBytes] = {};
  std::snprintf(answer, sizeof answer, kPartNameFormat, child_count(model) + 1);
  que_prepare_messagef(kMsgAskPartName, 6, answer);
  if (!que_wait_answer("", "CANCEL")) return 0;
  answer[sizeof answer - 1] = '\0';
  if (answer[0] == '\0') {
    show_message(kMsgEmptyName);
    return 0;
  }
  std::vector<int32_t> head(static_cast<std::size_t>(get_header_length_for_subtype(MODEL)), 0);
  init_record(head.data(), NODE, MODEL);
  set_record_name(head.data(), answer);
  int32_t* g = lastinsert(model, model, head.data());
  if (!g) return 0;
  order_special_groups(&g, model);
  // Found again from the end: an older group may carry the same name.
  int32_t* again = nullptr;
  if (!find_child_by_name_from_end(&again, model, record_name(head.data()).c_str())) return 0;
  *group = again;
  return 1;
}

int pick_group_child(int32_t** rec, int32_t* model) {
  show_message(kMsgPickGroupChild);
  if (!rec || !*rec || !model) return 0;
  if (*rec == model) {
    report_error_code(kErrPickModel);
    return 0;
  }
  int32_t* group = *rec;
  while (group && group != model && get_record_maintype(group) != GROUP)
    group = find_parent_record(group, model);
  int number = 1;
  if (group && group != model) {
    que_prepare_messagef(kMsgAskGroupChild, 1, &number);
    que_wait_answer("", "");
    if (number >= 1 && number <= child_count(group)) {
      *rec = nth_child(group, number);
      return 1;
    }
  }
  show_message(kMsgGroupChildRange);
  return 0;
}

int pick_list_child(int32_t** rec, int32_t* model) {
  if (!rec) return 0;
  int32_t* list = *rec;
  int position = 1;
  if (list && !is_node(list)) {
    int32_t* parent = model ? find_parent_record(list, model) : nullptr;
    int k = 0;
    for (int32_t* c = first_child(parent); c; c = next_child(parent, c)) {
      ++k;
      if (c == list) position = k;
    }
    list = parent;
  }
  const int count = child_count(list);
  if (!list || count == 0) {
    report_error_code(kErrEmptyList);
    return 0;
  }
  if (is_node(first_child(list))) {
    report_error_code(kErrListOfLists);
    return 0;
  }
  if (count == 1) {
    *rec = first_child(list);
    return 1;
  }
  int number = position;
  que_prepare_messagef(kMsgAskListChild, 1, &number);
  que_wait_answer("", "");
  if (number >= 1 && number <= count) {
    *rec = nth_child(list, number);
    return 1;
  }
  show_message(kMsgListChildRange);
  return 0;
}

int show_message_330() { return show_message(kMsg330); }

void describe_record(const int32_t* rec) {
  if (!rec) return;
  message_text_hook(record_type_name(rec_subtype(rec)));
  const int dim = rec_listtype(rec) / 10;
  message_number_hook(is_node(rec) ? child_count(rec) : dim > 0 ? rec_datalen(rec) / dim : 0);
  message_text_hook(record_name(rec).c_str());
}

void finders_reset() { g_snap_enabled = true; }
