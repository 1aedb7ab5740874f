#include "model/stl_surfaces.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <new>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/triangles.h"

namespace {

constexpr const char* kGroupName = "STL Surfaces";

// An empty record of the kind with the header it needs.
std::vector<int32_t> empty_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 8, 0);
  init_record(r.data(), listtype, subtype);
  r[W_DATALEN] = 0;
  r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
  return r;
}

std::vector<int32_t> empty_group() {
  std::vector<int32_t> g = empty_record(NODE, GROUP);
  set_record_name(g.data(), kGroupName);
  return g;
}

// Words of one patch of the form.
std::size_t patch_words(int form) {
  const std::size_t rows = form == kFlatPatchBspline ? 6 : 4;
  const std::size_t row =
      static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)) + 3 * rows;
  return static_cast<std::size_t>(get_header_length_for_subtype(SWEEP)) + rows * row;
}

constexpr std::size_t kMaxRecordWords =
    static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

// Room for n more patches in the group, checked against the largest record;
// false after the message.
bool reserve_patches(std::vector<int32_t>* group, std::size_t n) {
  const std::size_t per = patch_words(kFlatPatchBezier);
  const std::size_t have = group->size();
  if (n > (kMaxRecordWords - have) / per) {
    show_message(kStlSurfacesTooLarge);
    return false;
  }
  try {
    group->reserve(have + n * per);
  } catch (const std::bad_alloc&) {
    show_message(kStlSurfacesTooLarge);
    return false;
  }
  return true;
}

// Appends the words of a record (or records) to the list; false after the
// message when the list would grow past the largest record.
bool append_words(std::vector<int32_t>* list, const int32_t* words, std::size_t n) {
  const std::size_t data = static_cast<std::size_t>((*list)[W_DATALEN]);
  if (n > kMaxRecordWords - list->size()) {
    show_message(kStlSurfacesTooLarge);
    return false;
  }
  try {
    list->insert(list->end(), words, words + n);
  } catch (const std::bad_alloc&) {
    show_message(kStlSurfacesTooLarge);
    return false;
  }
  (*list)[W_DATALEN] = static_cast<int32_t>(data + n);
  return true;
}

MeshContext* group_mesh(const int32_t* group) {
  if (!group || rec_subtype(group) != ICKTXT) return nullptr;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  return ctx && ctx->tree ? ctx : nullptr;
}

bool in_model(const int32_t* rec) {
  return model_buffer && std::less<const int32_t*>()(model_buffer, rec) &&
         std::less<const int32_t*>()(rec, rec_end(model_buffer));
}

// Releases a triangle list on every path.
struct ListGuard {
  TriCell* list = nullptr;
  MeshContext* ctx = nullptr;
  ~ListGuard() {
    if (list) trilist_free(&list, ctx);
  }
};

// The patches of an object appended to group; mesh: the mesh of the
// object's group (for an ICSURF). 1, or 0 (group as it was) on failure.
int append_object_patches(int32_t* object, MeshContext* mesh, std::vector<int32_t>* group) {
  const std::size_t start = group->size();
  const int32_t start_len = (*group)[W_DATALEN];
  auto undo = [&] {
    group->resize(start);
    (*group)[W_DATALEN] = start_len;
    return 0;
  };
  std::vector<int32_t> patch;
  if (rec_subtype(object) != ICSURF) {
    if (!reserve_patches(group, static_cast<std::size_t>(count_child_records(object)))) return 0;
    bool ok = true;
    rec_for_each_child(object, [&](const int32_t* facet) {
      if (triangle_to_flat_patch(facet, &patch, kFlatPatchBezier))
        ok = append_words(group, patch.data(), patch.size());
      return ok;
    });
    return ok ? 1 : undo();
  }
  if (!mesh) return 0;
  ListGuard cells;
  cells.ctx = mesh;
  int count = 0;
  ++mesh->visit_stamp;
  if (!tree_collect_set(mesh->tree, get_record_word34(object), &cells.list, &count, nullptr, mesh))
    return 0;
  if (!reserve_patches(group, static_cast<std::size_t>(count))) return 0;
  for (const TriCell* c = cells.list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    const std::vector<int32_t> facet = topology_triangle_to_facet(*c->tri->topo);
    if (triangle_to_flat_patch(facet.data(), &patch, kFlatPatchBezier) &&
        !append_words(group, patch.data(), patch.size()))
      return undo();
  }
  return 1;
}

// A facet set or a triangle-model surface record.
bool is_triangle_record(const int32_t* rec) {
  return rec_subtype(rec) == POLYHD || rec_subtype(rec) == ICSURF;
}

}  // namespace

std::vector<int32_t> topology_triangle_to_facet(const TopoTriangle& t) {
  std::vector<int32_t> f = empty_record(POLYG3, FACE);
  for (const MeshVertex* v : t.v)
    for (float x : {v->x, v->y, v->z}) f.push_back(float_word(x));
  f[W_DATALEN] = 9;
  return f;
}

int triangle_to_flat_patch(const int32_t* facet, std::vector<int32_t>* patch, int form) {
  if (!facet || listdepth_of_subtype(rec_subtype(facet)) != LEVEL_SUBOBJECT ||
      rec_listtype(facet) == NODE || rec_datalen(facet) < 9)
    return 0;
  const int32_t* p1 = facet + rec_headlen(facet);
  const int32_t* p2 = p1 + 3;
  const int32_t* p3 = p1 + 6;
  const bool bspline = form == kFlatPatchBspline;
  const int half = bspline ? 3 : 2;
  std::vector<int32_t> s = empty_record(NODE, SWEEP);
  std::vector<int32_t> row = empty_record(bspline ? BSP_CTRL3 : BEZ_CTRL3, CONTROL);
  const std::size_t row_head = row.size();
  for (int r = 0; r < 2 * half; ++r) {
    const int32_t* far = r < half ? p2 : p3;
    row.resize(row_head);
    for (int i = 0; i < 2 * half; ++i) {
      const int32_t* p = i < half ? p1 : far;
      row.insert(row.end(), p, p + 3);
    }
    row[W_DATALEN] = static_cast<int32_t>(row.size() - row_head);
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - rec_headlen(s.data());
  *patch = std::move(s);
  return 1;
}

int triangles_to_flat_surfaces(int32_t* object, std::vector<int32_t>* group) {
  if (!object || listdepth_of_subtype(rec_subtype(object)) != LEVEL_OBJECT ||
      !is_triangle_record(object))
    return 0;
  MeshContext* mesh = nullptr;
  if (rec_subtype(object) == ICSURF) {
    if (!in_model(object)) return 0;
    mesh = group_mesh(find_parent_record(object, model_buffer));
    if (!mesh) return 0;
  }
  std::vector<int32_t> g = empty_group();
  if (!append_object_patches(object, mesh, &g)) return 0;
  *group = std::move(g);
  return 1;
}

int32_t* mesh_to_stl_surfaces(int32_t* record, std::vector<int32_t>* out) {
  if (!record) return nullptr;
  std::vector<int32_t> g;
  switch (listdepth_of_subtype(rec_subtype(record))) {
    case LEVEL_OBJECT:
      if (!triangles_to_flat_surfaces(record, &g)) return nullptr;
      break;
    case LEVEL_GROUP: {
      g = empty_group();
      MeshContext* mesh = group_mesh(record);
      bool ok = true;
      rec_for_each_child(record, [&](int32_t* c) {
        if (is_triangle_record(c) && (rec_subtype(c) != ICSURF || mesh))
          ok = append_object_patches(c, mesh, &g) != 0;
        return ok;
      });
      if (!ok) return nullptr;
      break;
    }
    default:
      return nullptr;
  }
  if (out) {
    *out = std::move(g);
    return out->data();
  }
  model_buffer_make_room(g.size(), nullptr);
  return lastinsert(nullptr, model_buffer, g.data());
}
