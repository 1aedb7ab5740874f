#include "select/tri_pick.h"

#include <functional>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/triangle_topology.h"
#include "select/tri_edit.h"
#include "transform/view_link.h"

namespace {

// The record starting at word offset off of the model tree, with the record
// that holds it; null when no record starts there.
int32_t* record_at(std::ptrdiff_t off, int32_t** parent) {
  if (!model_buffer || off <= 0 || off >= rec_totlen(model_buffer)) return nullptr;
  int32_t* target = model_buffer + off;
  int32_t* node = model_buffer;
  for (int depth = 0; depth < 4 && node; ++depth) {
    int32_t* inside = nullptr;
    int32_t* found = nullptr;
    rec_for_each_child(node, [&](int32_t* c) {
      if (c == target) {
        found = c;
        return false;
      }
      if (c < target && target < rec_end(c)) {
        inside = c;
        return false;
      }
      return true;
    });
    if (found) {
      if (parent) *parent = node;
      return found;
    }
    node = inside;
  }
  return nullptr;
}

bool kind_matches(int32_t kind, const int32_t* rec, const int32_t* parent) {
  if (kind == kTriPickFace) return rec_subtype(rec) == FACE && rec_subtype(parent) == POLYHD;
  if (kind == kTriPickMesh) return is_mesh_subobject(rec) && is_mesh_object(parent);
  return false;
}

void corner_point(const TopoTriangle* t, int k, double out[3]) {
  out[0] = t->v[k]->x;
  out[1] = t->v[k]->y;
  out[2] = t->v[k]->z;
}

}  // namespace

TriHandle tri_handle_of(TriRecord* rec, const int32_t* group) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !rec || !rec->topo) return {};
  tri_assign_id(rec, 0, ctx);
  TriHandle h;
  h.context = mesh_context_handle(ctx);
  h.id = rec->topo->id;
  for (int i = 0; i < 3; ++i) {
    double c[3];
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      corner_point(rec->topo, k, c);
      sum += c[i];
    }
    h.at[i] = static_cast<float>(sum / 3.0);
  }
  return h;
}

TriRecord* tri_handle_record(const TriHandle& h) {
  MeshContext* ctx = h.context ? mesh_context_from_handle(h.context) : nullptr;
  if (!ctx || h.id == 0) return nullptr;
  const float box[6] = {h.at[0], h.at[1], h.at[2], h.at[0], h.at[1], h.at[2]};
  TriRecord* found = nullptr;
  tree_walk_records(ctx->tree, ctx, box, [&](TriRecord* r) {
    if (r->topo->id != h.id) return true;
    found = r;
    return false;
  });
  return found;
}

void tri_handles_resolve(const TriHandle* handles, std::size_t n, TriRecord** out) {
  constexpr std::size_t kWalkEach = 32;
  if (n <= kWalkEach) {
    for (std::size_t i = 0; i < n; ++i) out[i] = tri_handle_record(handles[i]);
    return;
  }
  // One walk per context, the records by id. Ids repeat in a context built
  // over several groups (a merge keeps their numbers), so every record of an
  // id is kept and the one whose box holds the handle's centroid counts.
  using ById = std::unordered_multimap<int32_t, TriRecord*>;
  std::unordered_map<int32_t, ById> by_context;
  for (std::size_t i = 0; i < n; ++i) by_context.try_emplace(handles[i].context);
  for (auto& entry : by_context) {
    // Named references: clang 14 does not capture structured bindings.
    const int32_t handle = entry.first;
    ById& ids = entry.second;
    MeshContext* ctx = handle ? mesh_context_from_handle(handle) : nullptr;
    if (!ctx) continue;
    ids.reserve(ctx->tri_count);
    tree_walk_records(ctx->tree, ctx, nullptr, [&ids](TriRecord* r) {
      ids.emplace(r->topo->id, r);
      return true;
    });
  }
  for (std::size_t i = 0; i < n; ++i) {
    const TriHandle& h = handles[i];
    out[i] = nullptr;
    if (!h.id) continue;
    const auto [first, last] = by_context[h.context].equal_range(h.id);
    for (auto it = first; it != last && !out[i]; ++it) {
      const float* b = it->second->box;
      if (b[0] <= h.at[0] && h.at[0] <= b[3] && b[1] <= h.at[1] && h.at[1] <= b[4] &&
          b[2] <= h.at[2] && h.at[2] <= b[5])
        out[i] = it->second;
    }
  }
}

std::ptrdiff_t tree_record_offset(const int32_t* rec) {
  if (!rec || !model_buffer) return 0;
  const std::less<const int32_t*> before;
  if (before(rec, model_buffer) || !before(rec, rec_end(model_buffer))) return 0;
  return rec - model_buffer;
}

int32_t* tree_record_at(std::ptrdiff_t offset) { return record_at(offset, nullptr); }

TriEditPick tri_pick_of(int32_t kind, int32_t* record, TriRecord* tri) {
  TriEditPick p;
  int32_t* parent = nullptr;
  const std::ptrdiff_t offset = tree_record_offset(record);
  if (!offset || record_at(offset, &parent) != record || !kind_matches(kind, record, parent))
    return p;
  if (kind == kTriPickMesh) {
    p.tri = tri_handle_of(tri, parent);
    if (!p.tri.id) return p;
  }
  p.kind = kind;
  p.record = offset;
  return p;
}

int32_t* tri_pick_record(const TriEditPick& p) {
  int32_t* parent = nullptr;
  int32_t* rec = record_at(p.record, &parent);
  return rec && kind_matches(p.kind, rec, parent) ? rec : nullptr;
}

TriRecord* tri_pick_tri(const TriEditPick& p) {
  return p.kind == kTriPickMesh ? tri_handle_record(p.tri) : nullptr;
}

TopoTriangle* tri_pick_triangle(const TriEditPick& p) {
  TriRecord* r = tri_pick_tri(p);
  return r ? r->topo : nullptr;
}

bool tri_pick_same(const TriEditPick& a, const TriEditPick& b) {
  if (a.kind != b.kind || a.record != b.record) return false;
  if (a.kind != kTriPickMesh) return true;
  return a.tri.context == b.tri.context && a.tri.id == b.tri.id && a.tri.at[0] == b.tri.at[0] &&
         a.tri.at[1] == b.tri.at[1] && a.tri.at[2] == b.tri.at[2];
}

int32_t* tri_pick_object(const TriEditPick& p) {
  int32_t* parent = nullptr;
  int32_t* rec = record_at(p.record, &parent);
  if (!rec || !kind_matches(p.kind, rec, parent)) return nullptr;
  return p.kind == kTriPickFace ? parent : rec;
}

int tri_pick_corners(const TriEditPick& p, double corners[3][3]) {
  if (p.kind == kTriPickMesh) {
    const TopoTriangle* t = tri_pick_triangle(p);
    if (!t) return 0;
    for (int k = 0; k < 3; ++k) corner_point(t, k, corners[k]);
    return 1;
  }
  int32_t* face = tri_pick_record(p);
  if (!face || rec_datalen(face) < 9) return 0;
  const int32_t* d = rec_data(face);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) corners[k][i] = word_float(d[3 * k + i]);
  return 1;
}

int32_t tri_surface_pick(int x, int y, TriEditPick* out, double point[3]) {
  *out = TriEditPick{};
  const auto pick = tri_edit_services().pick_surface;
  if (!pick) return 0;
  int32_t* record = nullptr;
  TriRecord* tri = nullptr;
  double at[3] = {0, 0, 0};
  const int kind = pick(x, y, &record, &tri, at);
  if (kind != kTriPickFace && kind != kTriPickMesh) return 0;
  *out = tri_pick_of(kind, record, tri);
  if (point)
    for (int i = 0; i < 3; ++i) point[i] = at[i];
  return out->kind;
}

int nearest_screen_corner(const double corners[3][3], int x, int y) {
  const TransformPanes& panes = transform_panes();
  const TransformPane& pane = panes.pane[static_cast<std::size_t>(panes.active_pane) % 5];
  int best = 0;
  double best_d2 = 0;
  for (int k = 0; k < 3; ++k) {
    double w[3];
    world_to_pane(pane, corners[k], w);
    const double dx = x - w[0], dy = y - w[1];
    const double d2 = dx * dx + dy * dy;
    if (k == 0 || d2 < best_d2) {
      best = k;
      best_d2 = d2;
    }
  }
  return best;
}

void refresh_painted_entity(int32_t* rec) {
  if (!rec) return;
  stamp_record_modified(rec, 0);
  if (listdepth_of_subtype(rec_subtype(rec)) < LEVEL_OBJECT)
    rec_for_each_child(rec, [](int32_t* c) {
      refresh_painted_entity(c);
      return true;
    });
  else
    rec_for_each_child(rec, [](int32_t* c) {
      stamp_record_modified(c, 0);
      return true;
    });
  free_entity_display_lists(rec);
}

void redraw_painted(const char* reason) {
  if (auto redraw = transform_view_services().redraw_all_views) redraw(reason);
}
