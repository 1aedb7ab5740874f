#include "model/triangle_topology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/repair/chains.h"
#include "mesh/errors.h"
#include "mesh/kept_result.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/polygon.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/tricolour.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"
#include "model/model_list.h"

namespace {

constexpr int32_t kFaceHeader = 99;

bool in_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

// The GROUP-level record enclosing rec (rec itself at GROUP level); null when none.
int32_t* group_above(int32_t* rec) {
  if (!rec) return nullptr;
  const int32_t depth = get_record_listdepth(rec);
  if (depth == LEVEL_GROUP) return rec;
  if (depth != LEVEL_OBJECT && depth != LEVEL_SUBOBJECT) return nullptr;
  if (!in_model(rec)) return nullptr;
  int32_t* p = find_parent_record(rec, model_buffer);
  while (p && get_record_listdepth(p) != LEVEL_GROUP) p = find_parent_record(p, model_buffer);
  return p;
}

// Every triangle of the context once, each with a reference of the list.
bool collect_all(MeshContext* ctx, TriCell** list, int* count) {
  if (!ctx->tree) return true;
  ++ctx->visit_stamp;
  return tree_collect_all(ctx->tree, list, count, ctx) != 0;
}

// collect_all in the cells of the tree, which is freed.
bool take_all(MeshContext* ctx, TriCell** list, int* count) {
  if (!ctx->tree) return true;
  ++ctx->visit_stamp;
  return tree_take_all(ctx, list, count) != 0;
}

bool collect_face(MeshContext* ctx, int32_t face_number, TriCell** list, int* count) {
  if (!ctx->tree) return true;
  int err = 0;
  ++ctx->visit_stamp;
  return tree_collect_set(ctx->tree, face_number, list, count, &err, ctx) != 0;
}

// Empties a context whose triangles the caller keeps listed, and frees it.
void discard_context(MeshContext* ctx) {
  if (!ctx) return;
  tree_free(ctx);
  ctx->tree = nullptr;
  mesh_context_free(ctx);
}

// A new context with a tree over the listed triangles (box widened by the
// point tolerance); null when memory runs out.
MeshContext* build_context(TriCell* list, int count, uint32_t stamp) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return nullptr;
  float box[6] = {0, 0, 0, 0, 0, 0};
  if (list) trilist_box(list, box);
  int err = 0;
  if (!mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx)) {
    mesh_context_free(ctx);
    return nullptr;
  }
  ctx->visit_stamp = stamp;
  return ctx;
}

// Welds coincident corners within the point tolerance and links the edges
// two triangles share.
bool link_triangles(MeshContext* ctx) {
  if (!ctx->tree || ctx->tri_count == 0) return true;
  int err = 0;
  const float tolerance = point_tolerance;
  return topo_build(ctx->tree, &tolerance, ctx->run_state, &err, ctx) != 0;
}

// The triangles of the tree with a corner within the point tolerance of each
// point in turn, through one walk of the tree: each(k, o) for every triangle
// o of point k's collection, in its order, while it answers true. False when
// it answered false, a corner there lies elsewhere than exactly at the point,
// or memory ran out; the collections after that point's are not made.
template <class Each>
bool triangles_at_points(MeshContext* ctx, const std::vector<std::array<float, 3>>& pts, Each&& each) {
  const float reach = 2.0f * point_tolerance;
  std::vector<float> flat, boxes;
  flat.reserve(3 * pts.size());
  boxes.reserve(6 * pts.size());
  for (const std::array<float, 3>& p : pts) {
    flat.insert(flat.end(), p.begin(), p.end());
    boxes.insert(boxes.end(), {p[0] - reach, p[1] - reach, p[2] - reach, p[0] + reach, p[1] + reach,
                               p[2] + reach});
  }
  struct State {
    const std::vector<std::array<float, 3>>& pts;
    Each& each;
    bool ok;
  } state{pts, each, true};
  const PointTakeFn take = [](void* data, std::size_t k, TriRecord* const* recs, std::size_t n) {
    State& st = *static_cast<State*>(data);
    const float* p = st.pts[k].data();
    for (std::size_t i = 0; i < n && st.ok; ++i) {
      TopoTriangle* o = recs[i] ? recs[i]->topo : nullptr;
      if (!o) continue;
      for (const MeshVertex* w : o->v)
        if (w && points_equal_tol_v(w, p, 3) && (w->x != p[0] || w->y != p[1] || w->z != p[2]))
          st.ok = false;
      if (!st.each(k, o)) st.ok = false;
    }
    return st.ok;
  };
  if (!tree_collect_at_points(ctx->tree, boxes.data(), flat.data(), pts.size(), take, &state, ctx))
    return false;
  return state.ok;
}

// Whether the new face's triangles are linked all round without an edge
// error, and at each of their corners every triangle with a corner there
// holds the same vertex.
bool relinked_as_whole(MeshContext* ctx, const std::vector<TopoTriangle*>& face_tris) {
  const RepairRunState* rs = ctx->run_state;
  if (rs->edge_errors.count != 0 || rs->edge_error_tri_count != 0) return false;
  std::unordered_set<const MeshVertex*> looked;  // a corner the face's triangles share, once
  std::vector<const MeshVertex*> corners;
  std::vector<std::array<float, 3>> pts;
  bool whole = true;
  for (const TopoTriangle* t : face_tris) {
    if (toptri_neighbour_count(t) < 3) whole = false;
    for (int k = 0; whole && k < 3; ++k) {
      const MeshVertex* v = t->v[k];
      if (!v) whole = false;
      if (!whole || !looked.insert(v).second) continue;
      corners.push_back(v);
      pts.push_back({v->x, v->y, v->z});
    }
    if (!whole) break;
  }
  // Points too far out for one walk are collected one by one: big leaves
  // (a fan round one corner fills whole leaves) through their corner index.
  const LocatorScope locator(ctx);
  const bool same = triangles_at_points(ctx, pts, [&](std::size_t k, const TopoTriangle* o) {
    for (const MeshVertex* w : o->v)
      if (w && w != corners[k] && points_equal_tol_v(w, pts[k].data(), 3)) return false;
    return true;
  });
  return same && whole;
}

// The links after a new face (number face) joined a linked topology: the
// weld over the face's triangles and the triangles meeting their corners,
// the matching over the face's triangles and the open ones; the whole build
// when the others were not last welded all together with the current point
// tolerance or a larger one, a corner's points are not all equal or the
// result is not what the whole build gives (face < 0: the whole build at
// once). joined: the face's records when they were just inserted into the
// tree as it stood and no other triangle carries its number.
bool relink_new_face(MeshContext* ctx, int32_t face, const std::vector<TriRecord*>* joined) {
  if (face < 0 || !ctx->tree || ctx->tri_count == 0 || !ctx->run_state) return link_triangles(ctx);
  const float tolerance = point_tolerance;
  // A weld with a larger tolerance than the last whole one (none: -1) can
  // merge vertices anywhere; so can one after triangles came or went beside
  // the face.
  if (!(tolerance > 0.0f) || ctx->welded_tolerance < tolerance) return link_triangles(ctx);
  const uint32_t welded_count = ctx->welded_tri_count;
  std::vector<TopoTriangle*> face_tris, weld;
  bool local = true;
  try {
    if (!joined || !icktxt_set_triangles_from(ctx, face, *joined, &face_tris))
      face_tris = icktxt_set_triangles(ctx, face);
    std::unordered_set<const TopoTriangle*> seen;
    // A corner the face's triangles share finds nothing new again.
    std::unordered_set<const MeshVertex*> looked;
    std::vector<std::array<float, 3>> pts;
    bool whole = true;  // no corner missing
    for (const TopoTriangle* t : face_tris) {
      for (int k = 0; whole && k < 3; ++k) {
        if (!t->v[k])
          whole = false;
        else if (looked.insert(t->v[k]).second)
          pts.push_back({t->v[k]->x, t->v[k]->y, t->v[k]->z});
      }
      if (!whole) break;
    }
    const LocatorScope locator(ctx);  // for points collected one by one
    if (local)
      local = triangles_at_points(ctx, pts, [&](std::size_t, TopoTriangle* o) {
                if (seen.insert(o).second) weld.push_back(o);
                return true;
              }) &&
              whole;
  } catch (const std::bad_alloc&) {
    local = false;
  }
  if (!local || face_tris.empty() || ctx->tri_count != welded_count + face_tris.size())
    return link_triangles(ctx);
  int err = 0;
  RepairRunState* rs = ctx->run_state;
  if (!topo_merge_vertex_array(weld.data(), weld.size(), &tolerance, ctx->tree, &err, ctx))
    return false;
  const int32_t skip = rs->skip_vertex_merge;
  rs->skip_vertex_merge = 1;
  const int built = topo_build_open_or_set(ctx->tree, &tolerance, face, rs, &err, ctx);
  rs->skip_vertex_merge = skip;
  if (!built) return false;
  bool same = false;
  try {
    same = relinked_as_whole(ctx, face_tris);
  } catch (const std::bad_alloc&) {
    same = false;
  }
  if (!same) return link_triangles(ctx);
  // The whole build would leave it so: as welded all together.
  ctx->welded_tolerance = tolerance;
  ctx->welded_tri_count = ctx->tri_count;
  return true;
}

int update_topology(int32_t* group, const float* box, int32_t face, bool tree_fresh = false,
                    const std::vector<TriRecord*>* joined = nullptr);

void set_corner_colour(TopoTriangle* t, int mode, const float object_rgb[3]) {
  if (mode == ICKTXT_FACE_COLOURS) return;  // as the record gave them
  if (mode == ICKTXT_NO_COLOUR) {
    for (int k = 0; k < 3; ++k) toptri_set_rgb(t, k, TOPTRI_DEFAULT_RGB);
    return;
  }
  const float* rgb = mode == ICKTXT_DEFAULT_COLOUR ? kind_colours[0] : object_rgb;
  const float corners[3][3] = {
      {rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]}};
  toptri_set_corner_colors(t, corners);
}

// The face record of a triangle object: its header (header length 99, no
// data), subtype 210, the face and texture numbers, kind 1 unless its kind is
// a triangle kind, and the box.
void make_face_header(const int32_t* object, int32_t number, int32_t texture, const float* box,
                      int32_t* face) {
  const int32_t n = std::min<int32_t>(rec_headlen(object), kFaceHeader);
  std::fill(face, face + kFaceHeader, 0);
  std::copy(object, object + n, face);
  face[W_HEADLEN] = kFaceHeader;
  face[W_DATALEN] = 0;
  face[W_LISTTYPE] = NODE;
  if (!is_triangle_object_kind(object)) set_record_word20(face, 1);
  face[W_SUBTYPE] = ICSURF;
  set_record_word34(face, number);
  set_record_word35(face, texture);
  if (box && box[0] <= box[3])
    set_record_cached_bbox(face, box);
  else
    invalidate_record_bbox(face);
}

// Adds a triangle object's FACE records to the list as the triangles of one
// face; box (exact) gets their corners, group_box too.
bool add_object_triangles(const int32_t* object, int32_t face_number, int32_t texture,
                          int colour_mode, TriCell** list, int* count, int32_t* ids, float* box,
                          float* group_box, MeshContext* ctx) {
  float rgb[3];
  entity_get_color(object, rgb);
  bool ok = true;
  rec_for_each_child(object, [&](const int32_t* face) {
    if (rec_subtype(face) != FACE || rec_datalen(face) < 9) return true;
    int err = 0;
    if (!mesh_add_triangle(face, texture, list, box, group_box, ids, face_number, &err, ctx)) {
      ok = false;
      return false;
    }
    ++*count;
    set_corner_colour((*list)->tri->topo, colour_mode, rgb);
    return true;
  });
  return ok;
}

bool is_triangle_polyhd(const int32_t* rec) {
  return rec_subtype(rec) == POLYHD && get_record_listdepth(rec) == LEVEL_OBJECT &&
         is_triangle_object_kind(rec);
}

void append_words(std::vector<int32_t>& out, const int32_t* rec) {
  out.insert(out.end(), rec, rec + rec_totlen(rec));
  out[W_DATALEN] += rec_totlen(rec);
}

// Shifts the model list's nodes of the records that lay at or behind the old
// end offset of an edited record by the change of the model's length.
void shift_nodes_behind(std::ptrdiff_t end_offset, std::ptrdiff_t delta) {
  if (delta != 0 && model_buffer)
    model_nodes_shift_pointers(model_list_head, model_buffer + end_offset, delta);
}

// Replaces a record of the model by src, keeping the model list in step.
// The new address of the record, or null when refused.
int32_t* replace_in_model(int32_t* rec, const int32_t* src) {
  const std::ptrdiff_t at = rec - model_buffer;
  const std::ptrdiff_t end = at + rec_totlen(rec);
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(rec_totlen(src)) - rec_totlen(rec);
  if (delta > 0) model_buffer_make_room(static_cast<std::size_t>(delta), &rec);
  if (!replace_record(rec, model_buffer, src)) return nullptr;
  shift_nodes_behind(end, delta);
  return model_buffer + at;
}

}  // namespace

// ---- Kinds -------------------------------------------------------------------------------

bool is_mesh_object(const int32_t* rec) {
  return rec && rec_subtype(rec) == ICKTXT && get_record_listdepth(rec) == LEVEL_GROUP;
}

bool is_mesh_subobject(const int32_t* rec) {
  return rec && rec_subtype(rec) == ICSURF && get_record_listdepth(rec) == LEVEL_OBJECT;
}

MeshContext* icktxt_context(const int32_t* group) {
  return is_mesh_object(group) ? mesh_context_from_handle(get_record_word26_ptr(group)) : nullptr;
}

std::vector<TopoTriangle*> icktxt_set_triangles(MeshContext* ctx, int32_t set) {
  std::vector<TopoTriangle*> tris;
  if (!ctx || !ctx->tree) return tris;
  std::vector<std::vector<TopoTriangle*>> runs(kWalkRuns);
  tree_walk_records_runs<char>(
      ctx->tree, ctx, [set](const TriRecord* r, char*) { return toptri_set_id(r->topo) == set; },
      [&](std::size_t k, TriRecord* r, char) { runs[k].push_back(r->topo); });
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    tris.insert(tris.end(), run->rbegin(), run->rend());
  return tris;
}

// A record lies only in leaves its box meets, and so does every node above
// them: the walk of the leaves the records' boxes meet reaches each record's
// first leaf of the whole walk and none before it holding the record, so the
// first meetings come in the whole walk's order.
bool icktxt_set_triangles_from(MeshContext* ctx, int32_t set, const std::vector<TriRecord*>& recs,
                               std::vector<TopoTriangle*>* out) {
  if (!ctx->tree || ctx->dims != 3 || recs.empty()) return false;
  float box[6];
  box_init_empty(box);
  for (const TriRecord* r : recs) {
    if (!r || !r->topo || toptri_set_id(r->topo) != set) return false;
    box_join(r->box, box);
  }
  for (float x : box)
    if (!std::isfinite(x)) return false;
  // The visit stamp ends where the whole walk leaves it.
  TreeWalkRuns runs;
  tree_leaf_runs(ctx->tree, runs);
  const uint32_t s0 = ctx->visit_stamp;
  const uint32_t end = runs.first.empty() || s0 > UINT32_MAX - kWalkRuns - 1
                           ? s0 + 1
                           : s0 + static_cast<uint32_t>(runs.first.size() - 1) + 1;
  std::vector<TopoTriangle*> tris;
  tris.reserve(recs.size());
  tree_walk_records(ctx->tree, ctx, box, [&](TriRecord* r) {
    if (toptri_set_id(r->topo) == set) tris.push_back(r->topo);
    return true;
  });
  ctx->visit_stamp = end;
  if (tris.size() != recs.size()) return false;
  // The set's collection lists them last met first.
  std::reverse(tris.begin(), tris.end());
  *out = std::move(tris);
  return true;
}

int32_t icktxt_max_face_number(const int32_t* group) {
  int32_t m = -1;
  if (!group) return m;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (is_mesh_subobject(c)) m = std::max(m, get_record_word34(c));
    return true;
  });
  return m;
}

// ---- Boxes and release ----------------------------------------------------------------------

int mesh_bounds(const int32_t* group, float lo[3], float hi[3]) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return 0;
  if (ctx->tree && ctx->tri_count > 0) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = ctx->tree->box[i];
      hi[i] = ctx->tree->box[3 + i];
    }
  }
  return 1;
}

int release_group_mesh_topology(int32_t* entity) {
  if (!entity) return 1;
  auto release = [](int32_t* r) {
    if (rec_subtype(r) != ICKTXT) return;
    if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(r)))
      mesh_context_free(ctx);
    set_record_word26_ptr(r, 0);
  };
  release(entity);
  rec_for_each_child(entity, [&](int32_t* c) {
    release(c);
    return true;
  });
  return 1;
}

int icsurf_mark_triangles(const int32_t* face, int32_t* group, int32_t kind) {
  if (!is_mesh_subobject(face)) return 0;
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return 0;
  TriCell* list = nullptr;
  const bool ok = collect_face(ctx, get_record_word34(face), &list, nullptr);
  for (TriCell* c = list; ok && c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    if (kind == 13)
      t->status[0] |= 4;
    else if (kind == 14)
      t->status[5] |= 2;
    else
      t->status[0] |= 2;
  }
  trilist_free(&list, ctx);
  return ok ? 1 : 0;
}

// ---- Conversion ---------------------------------------------------------------------------

int convert_to_icktxt(const int32_t* entity, std::vector<int32_t>* out, int colour_mode) {
  if (!out) return 0;
  out->clear();
  if (!entity) return 1;
  const int32_t depth = get_record_listdepth(entity);
  if (depth != LEVEL_GROUP && depth != LEVEL_OBJECT) return 1;

  MeshContext* ctx = mesh_context_new();
  if (!ctx) return 0;
  std::vector<int32_t> rec;
  TriCell* list = nullptr;
  int count = 0;
  int32_t ids = 0;
  float group_box[6];
  box_init_empty(group_box);
  bool ok = true;

  auto add_face = [&](const int32_t* object, int32_t number, int32_t texture) {
    float box[6];
    box_init_empty(box);
    if (!add_object_triangles(object, number, texture, colour_mode, &list, &count, &ids, box,
                              group_box, ctx))
      return false;
    std::vector<int32_t> face(kFaceHeader);
    make_face_header(object, number, texture, box, face.data());
    append_words(rec, face.data());
    return true;
  };

  try {
    if (depth == LEVEL_OBJECT) {
      rec.assign(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)), 0);
      init_record(rec.data(), NODE, ICKTXT);
      int32_t texture = -1;
      const int32_t* next = in_model(entity) ? rec_end(entity) : nullptr;
      int32_t* parent = in_model(entity)
                            ? find_parent_record(const_cast<int32_t*>(entity), model_buffer)
                            : nullptr;
      if (next && parent && next < rec_end(parent) && rec_subtype(next) == TEXTURE_SPACE)
        texture = get_record_word35(next);
      ok = add_face(entity, 0, texture);
    } else {
      rec.assign(entity, entity + rec_headlen(entity));
      rec[W_DATALEN] = 0;
      rec[W_SUBTYPE] = ICKTXT;
      set_record_word26_ptr(rec.data(), 0);
      std::vector<const int32_t*> kids;
      rec_for_each_child(entity, [&](const int32_t* c) {
        kids.push_back(c);
        return true;
      });
      int32_t face_number = 0;
      int32_t texture_next = 0;
      for (std::size_t i = 0; ok && i < kids.size(); ++i) {
        const int32_t* c = kids[i];
        const int32_t mt = get_record_maintype(c);
        if (mt == MISCDATA || rec_subtype(c) == 705 || rec_subtype(c) == 706) {
          append_words(rec, c);
        } else if (is_triangle_polyhd(c)) {
          const bool textured = i + 1 < kids.size() && rec_subtype(kids[i + 1]) == TEXTURE_SPACE;
          ok = add_face(c, face_number++, textured ? texture_next : -1);
        } else {
          const std::size_t at = rec.size();
          append_words(rec, c);
          if (rec_subtype(c) == TEXTURE_SPACE) set_record_word35(rec.data() + at, texture_next++);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) {
    float box[6] = {0, 0, 0, 0, 0, 0};
    if (list) trilist_box(list, box);
    int err = 0;
    ok = mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx) != 0 &&
         link_triangles(ctx);
  }
  trilist_free(&list, ctx);
  if (!ok) {
    mesh_context_free(ctx);
    return 0;
  }
  set_record_word26_ptr(rec.data(), mesh_context_handle(ctx));
  *out = std::move(rec);
  return 1;
}

int icktxt_faces_join_in_place = 1;
unsigned long icktxt_faces_joined_in_place = 0;
int icktxt_joined_walks = 1;
int icktxt_rebuild_takes_cells = 1;
int icktxt_join_at_welded_tolerance = 0;

namespace {

// Most records whose boxes a join in place gives anew.
constexpr std::size_t kReboxedMost = std::size_t{1} << 16;

// Whether a build would place a record boxed `now` as one boxed `was` in the
// tree below n: at every node either box reaches, both reach it and stand on
// the same sides of its middles on every axis.
bool placed_alike(const TreeNode* n, const float* was, const float* now) {
  for (; n; n = n->right) {
    const bool a = box_overlaps_inline(n->box, was, 3), b = box_overlaps_inline(n->box, now, 3);
    if (a != b) return false;
    if (!a) return true;
    for (int axis = 0; axis < 3; ++axis) {
      const float mid = static_cast<float>((static_cast<double>(n->box[axis]) + n->box[axis + 3]) * 0.5);
      if ((was[axis] <= mid) != (now[axis] <= mid) || (mid <= was[axis + 3]) != (mid <= now[axis + 3]))
        return false;
    }
    if (!n->left) return true;
    if (!placed_alike(n->left, was, now)) return false;
  }
  return true;
}

// Whether a tree built anew over the context's triangles and the fresh ones
// (build_context after collect_all, the point tolerance being tolerance)
// would box, number and keep them as the context's tree does: every record
// boxed as its triangle widened by tolerance (a few boxed otherwise, the
// tolerance having moved since, when the build would place them alike: they
// take those boxes here), the tree's box their union with the fresh boxes
// widened once more, every triangle numbered and none point-sized. The fresh
// records take their boxes here, as the build would give them. *max_set:
// the largest set number of the context's triangles; *sound: whether none
// has a link the neighbour check would drop (1, 0, also when the answer is
// no; left as it was when the triangles were not all read).
bool tree_as_rebuilt(MeshContext* ctx, TriCell* fresh, int32_t* max_set, int* sound,
                     float tolerance) {
  if (!icktxt_faces_join_in_place || !ctx->tree || ctx->tri_count == 0 || ctx->leaf_locator) return false;
  const double tol = tolerance;
  struct Boxed {
    float box[6];
    uint32_t count;
    int32_t max_set;
    bool same;
    bool sound;
    std::vector<TopoTriangle*> reboxed;  // boxed otherwise
  };
  Boxed init{};
  box_init_empty(init.box);
  init.max_set = INT32_MIN;
  init.same = true;
  init.sound = true;
  const Boxed all = tree_reduce_triangles(
      ctx, init,
      [tol](Boxed& acc, TopoTriangle* t) {
        ++acc.count;
        // The links are told for a rebuild too.
        if (acc.sound && toptri_has_unsound_link(t)) acc.sound = false;
        if (!acc.same) return;
        if (!t || !t->rec || t->rec->topo != t || t->id == 0 || trirec_is_point_sized(nullptr, t->rec)) {
          acc.same = false;
          return;
        }
        float b[6];
        toptri_box(t, b);
        box_widen(b, tol);
        if (std::memcmp(b, t->rec->box, sizeof b) != 0) {
          if (acc.reboxed.size() >= kReboxedMost) {
            acc.same = false;
            return;
          }
          try {
            acc.reboxed.push_back(t);
          } catch (const std::bad_alloc&) {
            acc.same = false;
            return;
          }
        }
        box_join(b, acc.box);
        acc.max_set = std::max(acc.max_set, toptri_set_id(t));
      },
      [](Boxed a, const Boxed& b) {
        box_join(b.box, a.box);
        a.count += b.count;
        a.max_set = std::max(a.max_set, b.max_set);
        a.same = a.same && b.same;
        a.sound = a.sound && b.sound;
        if (a.same && !b.reboxed.empty()) {
          if (a.reboxed.size() + b.reboxed.size() > kReboxedMost) {
            a.same = false;
          } else {
            try {
              a.reboxed.insert(a.reboxed.end(), b.reboxed.begin(), b.reboxed.end());
            } catch (const std::bad_alloc&) {
              a.same = false;
            }
          }
        }
        return a;
      });
  if (all.count != ctx->tri_count) return false;
  *sound = all.sound ? 1 : 0;
  if (!all.same) return false;
  *max_set = all.max_set;
  float box[6];
  std::copy(all.box, all.box + 6, box);
  for (TriCell* c = fresh; c; c = c->next) {
    if (!c->tri) continue;
    if (!c->tri->topo) return false;
    toptri_box(c->tri->topo, c->tri->box);
    box_widen(c->tri->box, tol);
    box_join(c->tri->box, box);
  }
  box_widen(box, tol);
  if (std::memcmp(box, ctx->tree->box, sizeof box) != 0) return false;
  std::vector<std::array<float, 6>> boxes;
  try {
    boxes.resize(all.reboxed.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t i = 0; i < all.reboxed.size(); ++i) {
    TopoTriangle* t = all.reboxed[i];
    toptri_box(t, boxes[i].data());
    box_widen(boxes[i].data(), tol);
    if (!placed_alike(ctx->tree, t->rec->box, boxes[i].data())) return false;
  }
  for (std::size_t i = 0; i < all.reboxed.size(); ++i) box_copy(boxes[i].data(), all.reboxed[i]->rec->box);
  return true;
}

// A new context holding the old one's tree with the fresh records inserted,
// the old context freed; its counts and ids as build_context gives them.
// sound: no link of the old tree would be dropped by the neighbour check
// (which then only stamps every record, a stamp no later walk looks for).
// Null (and *ok false) when memory runs out; the old context is then kept
// when the new one could not be made.
MeshContext* tree_moved_with(MeshContext* old, TriCell* fresh, bool sound, bool* ok) {
  if (sound)
    ++old->visit_stamp;
  else
    trilist_check_neighbours(nullptr, old);
  MeshContext* made = mesh_context_new();
  if (!made) {
    *ok = false;
    return nullptr;
  }
  made->tree = old->tree;
  made->tri_count = old->tri_count;
  made->deepen_threshold = old->deepen_threshold;
  made->depth_limit = old->depth_limit;
  made->bucket_size = old->bucket_size;
  made->max_depth = old->max_depth;
  made->max_leaf = old->max_leaf;
  made->leaf_cells = old->leaf_cells;
  made->last_id = old->last_id;
  // Past every stamp the old walks left.
  made->visit_stamp = old->visit_stamp + 1;
  old->tree = nullptr;
  old->tri_count = 0;
  mesh_context_free(old);
  std::vector<TriRecord*> recs;
  for (TriCell* c = fresh; c; c = c->next)
    if (c->tri) recs.push_back(c->tri);
  // A build takes them first, so each leaf holds them behind the others in
  // list order.
  for (TriRecord* r : recs) r->stamp = 0;
  if (!tree_insert_triangles_last(recs.data(), recs.size(), made)) {
    *ok = false;
    mesh_context_free(made);
    return nullptr;
  }
  // A build numbers none of them (all have ids) and ends one below its count.
  made->last_id = static_cast<int32_t>(made->tri_count) - 1;
  return made;
}

// The kept result of a context whose tree took a face behind its triangles,
// given to the group's context when that is still made and holds the
// triangles before and the face's and no other.
void keep_patched(int32_t* group, MeshContext* made, std::unique_ptr<KeptResult> kept, uint32_t before,
                  int added, int32_t face, const float* box) {
  MeshContext* ctx = icktxt_context(group);
  if (!kept || !ctx || ctx != made || added <= 0 || ctx->tri_count != before + static_cast<uint32_t>(added))
    return;
  KeptPatch patch;
  patch.base_count = before;
  patch.added_count = static_cast<uint32_t>(added);
  patch.face = face;
  box_copy(box, patch.box);
  kept_result_patch(ctx, std::move(kept), patch);
}

}  // namespace

int ensure_icktxt(int32_t* object, int32_t* target, int colour_mode, int update) {
  // Only a triangle object (with its FACE records) becomes a face.
  if (!object || !target || get_record_listdepth(object) != LEVEL_OBJECT ||
      rec_subtype(object) != POLYHD || rec_datalen(object) <= 0 || !in_model(object))
    return 1;
  const int32_t tdepth = get_record_listdepth(target);
  if (tdepth < LEVEL_GROUP || tdepth > LEVEL_SUBOBJECT) return 1;
  int32_t* group = group_above(target);
  if (!group) return 1;
  const std::ptrdiff_t group_at = group - model_buffer;

  MeshContext* old = icktxt_context(group);
  if (!old) {
    std::vector<int32_t> converted;
    if (!convert_to_icktxt(group, &converted, colour_mode) || converted.empty()) return 0;
    const int32_t handle = get_record_word26_ptr(converted.data());
    // The model's copy holds the context from here on.
    int32_t* g = replace_in_model(group, converted.data());
    if (!g) {
      mesh_context_free(mesh_context_from_handle(handle));
      return 0;
    }
    set_record_word26_ptr(g, handle);
    return update ? (icktxt_update_topology_run(g, nullptr) != 0 ? 1 : 0) : 1;
  }

  // Into the existing topology as a new face.
  std::vector<int32_t> converted;
  if (!convert_to_icktxt(object, &converted, colour_mode) || converted.empty()) return 0;
  MeshContext* part = mesh_context_from_handle(get_record_word26_ptr(converted.data()));
  TriCell* fresh = nullptr;
  int fresh_count = 0;
  if (!collect_all(part, &fresh, &fresh_count)) {
    trilist_free(&fresh, part);
    discard_context(part);
    return 0;
  }
  const int32_t number = icktxt_max_face_number(group) + 1;
  float fresh_box[6];
  box_init_empty(fresh_box);
  for (TriCell* c = fresh; c; c = c->next)
    if (c->tri && c->tri->topo) {
      toptri_set_set_id(c->tri->topo, number);
      box_add_toptri(c->tri->topo, fresh_box);
    }
  const uint32_t old_count = old->tri_count;
  const WeldRecord old_record = weld_record_of(old);
  MeshContext* made = nullptr;
  bool ok = true;
  int32_t max_set = INT32_MAX;
  int sound = -1;
  // The face's records when they join the tree as it stands.
  std::vector<TriRecord*> joined;
  bool in_place = false;
  // What the object's last Verify kept goes with its triangles when they
  // stay in their tree, the face noted as joined behind them.
  std::unique_ptr<KeptResult> kept = kept_result_take_holding(old);
  bool moved = false;
  bool as_rebuilt = tree_as_rebuilt(old, fresh, &max_set, &sound, point_tolerance);
  if (!as_rebuilt && icktxt_join_at_welded_tolerance && old->welded_tolerance > 0.0f &&
      old->welded_tolerance != point_tolerance)
    as_rebuilt = tree_as_rebuilt(old, fresh, &max_set, &sound, old->welded_tolerance);
  if (as_rebuilt) {
    made = tree_moved_with(old, fresh, icktxt_joined_walks && sound == 1, &ok);
    moved = made != nullptr;
    in_place = made && icktxt_joined_walks && max_set < number;
    try {
      for (TriCell* c = fresh; in_place && c; c = c->next)
        if (c->tri) joined.push_back(c->tri);
    } catch (const std::bad_alloc&) {
      in_place = false;
    }
    if (made) ++icktxt_faces_joined_in_place;
  } else {
    TriCell* all = nullptr;
    int all_count = 0;
    int err = 0;
    // Over a tree without a link to drop, the list's check changes nothing.
    const bool links_sound = icktxt_joined_walks && sound >= 0 ? sound == 1 : tree_links_sound(old) != 0;
    // The list takes the tree's cells, or new ones; the new leaves get their
    // own, in one block, for the walks after.
    const bool take = icktxt_rebuild_takes_cells != 0;
    ok = take ? take_all(old, &all, &all_count) : collect_all(old, &all, &all_count);
    if (ok) {
      if (!links_sound) trilist_check_neighbours(all, old);
      const uint32_t stamp = old->visit_stamp;
      if (!take) tree_free(old);
      old->tree = nullptr;
      set_record_word26_ptr(group, 0);
      ok = trilist_copy(fresh, &all_count, &all, &err, part) != 0;
      made = ok ? build_context(all, all_count, stamp + 1) : nullptr;
      trilist_free(&all, old);
      mesh_context_free(old);
    } else {
      trilist_free(&all, old);
    }
  }
  // The old triangles as welded before; the face's join them unwelded.
  if (made) weld_record_carry(old_record, old_count, old_count, made);
  trilist_free(&fresh, part);
  discard_context(part);
  if (!made) return 0;
  group = model_buffer + group_at;
  set_record_word26_ptr(group, mesh_context_handle(made));

  // The object becomes an empty face record.
  int32_t* face_words = converted.data() + rec_headlen(converted.data());
  set_record_word34(face_words, number);
  std::vector<int32_t> face(face_words, face_words + kFaceHeader);
  if (!replace_in_model(object, face.data())) return 0;
  if (!update) return 1;
  group = model_buffer + group_at;
  box_widen(fresh_box, point_tolerance);
  if (!update_topology(group, fresh_box, number, true, in_place ? &joined : nullptr)) return 0;
  if (moved) keep_patched(model_buffer + group_at, made, std::move(kept), old_count, fresh_count, number, fresh_box);
  return 1;
}

namespace {

// Moves (or with clone copies) a face's triangles into the destination's
// context and the face record behind the destination's children.
int move_face(const int32_t* face_copy, int32_t* src_group, int32_t* face, int32_t* dst_group,
              int check_links, bool clone) {
  if (!is_mesh_object(src_group) || !is_mesh_object(dst_group) || !is_mesh_subobject(face) ||
      src_group == dst_group || !in_model(face) || !in_model(dst_group))
    return 0;
  if (face_copy && in_model(face_copy)) return 0;
  MeshContext* src = icktxt_context(src_group);
  if (!src) return 0;
  MeshContext* dst = icktxt_context(dst_group);
  if (dst && check_links) trilist_check_neighbours(nullptr, dst);

  TriCell* all = nullptr;
  int all_count = 0;
  if (dst && !collect_all(dst, &all, &all_count)) {
    trilist_free(&all, dst);
    return 0;
  }
  TriCell* moved = nullptr;
  int moved_count = 0;
  int err = 0;
  bool ok = collect_face(src, get_record_word34(face), &moved, &moved_count);
  if (ok && clone) {
    TriCell* copies = nullptr;
    ok = trilist_clone(moved, nullptr, &copies, &err, src) != 0;
    trilist_free(&moved, src);
    moved = copies;
    moved_count = trilist_length(moved);
  } else if (ok) {
    for (TriCell* c = moved; c; c = c->next)
      if (c->tri) mesh_remove_triangle(c->tri, src);
  }
  const int32_t number = icktxt_max_face_number(dst_group) + 1;
  for (TriCell* c = moved; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_set_set_id(c->tri->topo, number);
  ok = ok && trilist_copy(moved, &all_count, &all, &err, src) != 0;
  MeshContext* made = ok ? build_context(all, all_count, dst ? dst->visit_stamp + 1 : 1) : nullptr;
  trilist_free(&all, src);
  trilist_free(&moved, src);
  if (!made) return 0;
  if (dst) {
    tree_free(dst);
    dst->tree = nullptr;
    mesh_context_free(dst);
  }
  set_record_word26_ptr(dst_group, mesh_context_handle(made));

  // The face record: header copy with the new number, into the destination.
  std::vector<int32_t> rec(static_cast<std::size_t>(kFaceHeader), 0);
  std::copy(face_copy ? face_copy : face,
            (face_copy ? face_copy : face) +
                std::min<int32_t>(kFaceHeader, rec_headlen(face_copy ? face_copy : face)),
            rec.begin());
  rec[W_HEADLEN] = kFaceHeader;
  rec[W_DATALEN] = 0;
  rec[W_SUBTYPE] = ICSURF;
  if (!is_triangle_object_kind(rec.data())) set_record_word20(rec.data(), 1);
  set_record_word34(rec.data(), number);
  const std::ptrdiff_t dst_at = dst_group - model_buffer;
  const std::ptrdiff_t face_at = face - model_buffer;
  const bool face_before = face_at < dst_at;
  const std::ptrdiff_t dst_end = dst_at + rec_totlen(dst_group);
  model_buffer_make_room(static_cast<std::size_t>(kFaceHeader), nullptr);
  int32_t* d = model_buffer + dst_at;
  if (!lastinsert(d, model_buffer, rec.data())) return 0;
  shift_nodes_behind(dst_end, kFaceHeader);
  if (!clone) {
    // The face leaves its source; its triangles are already out of the source topology.
    int32_t* f = model_buffer + face_at + (face_before ? 0 : kFaceHeader);
    set_record_word34(f, -1);
    const std::ptrdiff_t f_end = (f - model_buffer) + rec_totlen(f);
    const int32_t len = rec_totlen(f);
    if (ModelNode* n = model_node_find(f)) model_node_set_entity(n, nullptr);
    if (!delete_record(f, model_buffer)) return 0;
    shift_nodes_behind(f_end, -len);
  }
  return 1;
}

}  // namespace

int icktxt_adopt_face(const int32_t* face_copy, int32_t* src_group, int32_t* face,
                      int32_t* dst_group, int check_links) {
  return move_face(face_copy, src_group, face, dst_group, check_links, false);
}

int icktxt_copy_face(const int32_t* face_copy, int32_t* src_group, int32_t* face,
                     int32_t* dst_group) {
  return move_face(face_copy, src_group, face, dst_group, 0, true);
}

namespace {

// The face numbers of a source group (those its triangles carry and those of
// its ICSURF children) mapped in their order to the numbers after last.
// False when they would run past the largest int.
bool renumbering(MeshContext* ctx, const int32_t* group, int32_t last,
                 std::map<int32_t, int32_t>* forward) {
  forward->clear();
  if (ctx->tree)
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      if (r->topo) forward->emplace(toptri_set_id(r->topo), 0);
      return true;
    });
  rec_for_each_child(group, [&](const int32_t* c) {
    if (is_mesh_subobject(c)) forward->emplace(get_record_word34(c), 0);
    return true;
  });
  if (static_cast<int64_t>(last) + static_cast<int64_t>(forward->size()) > INT32_MAX) return false;
  int32_t next_number = last;
  for (auto& entry : *forward) entry.second = ++next_number;
  return true;
}

// One new context over src's triangles, renumbered by forward, and dst's
// (may be null). Both old contexts keep their trees: the caller retires
// them. Null when memory runs out; src's triangles then have their numbers
// back.
MeshContext* join_renumbered(MeshContext* src, MeshContext* dst,
                             const std::map<int32_t, int32_t>& forward) {
  TriCell* all = nullptr;
  int count = 0;
  if (!collect_all(src, &all, &count)) {
    trilist_free(&all, src);
    return nullptr;
  }
  std::map<int32_t, int32_t> back;
  for (const auto& [from, to] : forward) back.emplace(to, from);
  auto renumber = [&](const std::map<int32_t, int32_t>& numbers) {
    for (TriCell* c = all; c; c = c->next)
      if (c->tri && c->tri->topo) {
        const auto it = numbers.find(toptri_set_id(c->tri->topo));
        if (it != numbers.end()) toptri_set_set_id(c->tri->topo, it->second);
      }
  };
  renumber(forward);
  const int src_count = count;
  MeshContext* made = nullptr;
  if (!dst || collect_all(dst, &all, &count)) {
    for (TriCell* c = all; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      t->mark = 0;
      t->group = 0;
    }
    const uint32_t stamp = std::max(src->visit_stamp, dst ? dst->visit_stamp : 0u) + 1;
    made = build_context(all, count, stamp);
  }
  if (!made) {
    // dst's cells lie at the head of the list: src's alone get their numbers back.
    for (int i = count - src_count; i > 0 && all; --i) trilist_drop_first(&all, nullptr, src);
    renumber(back);
    trilist_free(&all, src);
    return nullptr;
  }
  trilist_free(&all, made);
  return made;
}

// Frees the contexts a join replaced and clears src's handle.
void retire_joined(int32_t* src_group, MeshContext* src, MeshContext* dst) {
  discard_context(src);
  set_record_word26_ptr(src_group, 0);
  if (dst) {
    trilist_check_neighbours(nullptr, dst);
    discard_context(dst);
  }
}

}  // namespace

int32_t* icktxt_merge(int32_t* group_a, int32_t* group_b) {
  if (!is_mesh_object(group_a) || !is_mesh_object(group_b) || group_a == group_b ||
      !in_model(group_a) || !in_model(group_b))
    return nullptr;
  int32_t* q = group_a > group_b ? group_a : group_b;
  int32_t* r = group_a > group_b ? group_b : group_a;
  if (q < rec_end(r)) return nullptr;  // one inside the other
  MeshContext* rc = icktxt_context(r);
  MeshContext* qc = icktxt_context(q);
  if (!rc) return nullptr;

  // R's face numbers (stamps of any size) become the numbers after Q's
  // largest, in their order; a merge that would run past the largest int
  // changes nothing.
  std::map<int32_t, int32_t> forward;
  if (!renumbering(rc, r, icktxt_max_face_number(q), &forward)) return nullptr;
  MeshContext* made = join_renumbered(rc, qc, forward);
  if (!made) return nullptr;
  rec_for_each_child(r, [&](int32_t* c) {
    if (is_mesh_subobject(c)) set_record_word34(c, forward.at(get_record_word34(c)));
    return true;
  });
  retire_joined(r, rc, qc);
  set_record_word26_ptr(q, mesh_context_handle(made));

  // Append R's children (MISCDATA left out) to Q, then delete R.
  const std::ptrdiff_t q_at = q - model_buffer;
  const std::ptrdiff_t r_at = r - model_buffer;
  const int32_t r_len = rec_totlen(r);
  model_buffer_make_room(static_cast<std::size_t>(r_len), nullptr);
  std::vector<int32_t> kids_words(r + rec_headlen(r), r + r_len);
  for (std::size_t at = 0; at < kids_words.size();) {
    const int32_t* c = kids_words.data() + at;
    const int32_t len = rec_totlen(c);
    if (len <= 0) break;
    if (get_record_maintype(c) != MISCDATA) {
      int32_t* qq = model_buffer + q_at;
      const std::ptrdiff_t q_end = q_at + rec_totlen(qq);
      if (!lastinsert(qq, model_buffer, c)) return nullptr;
      shift_nodes_behind(q_end, len);
    }
    at += static_cast<std::size_t>(len);
  }
  free_entity_display_lists(model_buffer + q_at);
  int32_t* rr = model_buffer + r_at;
  if (ModelNode* n = model_node_find(rr)) {
    model_list_delete(n);
  } else {
    const std::ptrdiff_t r_end = r_at + r_len;
    if (!delete_record(rr, model_buffer)) return nullptr;
    shift_nodes_behind(r_end, -r_len);
  }
  return model_buffer + q_at - r_len;
}

int icktxt_merge_pasted(int32_t* target, int32_t* src) {
  if (!is_mesh_object(target) || !in_model(target) || !is_mesh_object(src) || in_model(src))
    return 0;
  MeshContext* sc = icktxt_context(src);
  if (!sc) return 0;
  // The records that join the target, all checked to fit before anything changes.
  std::vector<const int32_t*> kids;
  std::size_t words = 0;
  rec_for_each_child(src, [&](const int32_t* c) {
    if (rec_subtype(c) != FILE_NAME) {
      kids.push_back(c);
      words += static_cast<std::size_t>(rec_totlen(c));
    }
    return true;
  });
  if (static_cast<std::size_t>(rec_totlen(model_buffer)) + words > model_buffer_capacity) return 0;
  MeshContext* tc = icktxt_context(target);
  std::map<int32_t, int32_t> forward;
  if (!renumbering(sc, src, icktxt_max_face_number(target), &forward)) return 0;
  MeshContext* made = join_renumbered(sc, tc, forward);
  if (!made) return 0;
  retire_joined(src, sc, tc);
  set_record_word26_ptr(target, mesh_context_handle(made));
  const std::ptrdiff_t at = target - model_buffer;
  for (const int32_t* c : kids) {
    std::vector<int32_t> copy(c, c + rec_totlen(c));
    if (is_mesh_subobject(copy.data()))
      set_record_word34(copy.data(), forward.at(get_record_word34(copy.data())));
    lastinsert(model_buffer + at, model_buffer, copy.data());
  }
  free_entity_display_lists(model_buffer + at);
  return 1;
}

int icsurf_relink_pasted(int32_t* target, int32_t* src, const std::vector<int32_t*>& objects) {
  if (!target || !in_model(target) || get_record_listdepth(target) != LEVEL_GROUP ||
      (rec_subtype(target) != ICKTXT && rec_subtype(target) != GROUP) || !is_mesh_object(src) ||
      in_model(src))
    return 0;
  MeshContext* sc = icktxt_context(src);
  if (!sc) return 0;
  for (const int32_t* o : objects)
    if (!o || !in_model(o) || o < target || o >= rec_end(target)) return 0;
  // The numbers after the target's own faces.
  int32_t last = -1;
  rec_for_each_child(target, [&](const int32_t* c) {
    if (is_mesh_subobject(c) && std::find(objects.begin(), objects.end(), c) == objects.end())
      last = std::max(last, get_record_word34(c));
    return true;
  });
  std::map<int32_t, int32_t> forward;
  if (!renumbering(sc, src, last, &forward)) return 0;
  MeshContext* tc = rec_subtype(target) == ICKTXT ? icktxt_context(target) : nullptr;
  MeshContext* made = join_renumbered(sc, tc, forward);
  if (!made) return 0;
  retire_joined(src, sc, tc);
  for (int32_t* o : objects)
    if (is_mesh_subobject(o)) {
      const auto it = forward.find(get_record_word34(o));
      if (it != forward.end()) set_record_word34(o, it->second);
    }
  // A plain group that takes triangles becomes a triangle model.
  set_record_subtype(target, ICKTXT);
  set_record_word26_ptr(target, mesh_context_handle(made));
  free_entity_display_lists(target);
  return 1;
}

namespace {

// The edge-line bit of edge i of a triangle (status byte 4 values 0x40,
// 0x80, byte 5 value 0x01).
bool edge_is_line(const TopoTriangle* t, int i) {
  static constexpr int kByte[3] = {4, 4, 5};
  static constexpr uint8_t kBit[3] = {0x40, 0x80, 0x01};
  return (t->status[kByte[i]] & kBit[i]) != 0;
}

struct Region {
  int32_t old_face = 0;
  float box[6];
  std::vector<TopoTriangle*> tris;
};

}  // namespace

int32_t* icktxt_rebuild_group(int32_t* group) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !in_model(group)) return group;
  TriCell* all = nullptr;
  if (!collect_all(ctx, &all, nullptr)) {
    trilist_free(&all, ctx);
    return nullptr;
  }
  std::vector<Region> regions;
  try {
    for (TriCell* c = all; c; c = c->next)
      if (c->tri && c->tri->topo) c->tri->topo->mark = 0;
    // Regions: neighbours of one face joined across edges that are no line.
    for (TriCell* c = all; c; c = c->next) {
      TopoTriangle* seed = c->tri ? c->tri->topo : nullptr;
      if (!seed || seed->mark) continue;
      Region r;
      r.old_face = toptri_set_id(seed);
      box_init_empty(r.box);
      seed->mark = 1;
      r.tris.push_back(seed);
      for (std::size_t head = 0; head < r.tris.size(); ++head) {
        TopoTriangle* p = r.tris[head];
        box_add_toptri(p, r.box);
        for (int i = 0; i < 3; ++i) {
          TopoTriangle* q = p->nb[i];
          if (!q || q->mark || edge_is_line(p, i) || toptri_set_id(q) != r.old_face) continue;
          q->mark = 1;
          r.tris.push_back(q);
        }
      }
      regions.push_back(std::move(r));
    }
  } catch (const std::bad_alloc&) {
    regions.clear();
  }
  for (TriCell* c = all; c; c = c->next)
    if (c->tri && c->tri->topo) c->tri->topo->mark = 0;
  trilist_free(&all, ctx);
  if (regions.empty() && ctx->tri_count > 0) return nullptr;

  // The new record: the group's header, its faces in their old order each
  // followed by the regions it gave, its other children as they were.
  std::vector<int32_t> rec(group, group + rec_headlen(group));
  rec[W_DATALEN] = 0;
  std::vector<bool> placed(regions.size(), false);
  int32_t number = 0;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (!is_mesh_subobject(c)) {
      append_words(rec, c);
      return true;
    }
    for (std::size_t k = 0; k < regions.size(); ++k) {
      if (placed[k] || regions[k].old_face != get_record_word34(c)) continue;
      placed[k] = true;
      std::vector<int32_t> face(c, c + std::min<int32_t>(rec_headlen(c), kFaceHeader));
      face.resize(kFaceHeader, 0);
      face[W_HEADLEN] = kFaceHeader;
      face[W_DATALEN] = 0;
      set_record_word34(face.data(), number);
      float box[6];
      std::copy(regions[k].box, regions[k].box + 6, box);
      box_widen(box, point_tolerance);
      set_record_cached_bbox(face.data(), box);
      append_words(rec, face.data());
      for (TopoTriangle* t : regions[k].tris) toptri_set_set_id(t, number);
      ++number;
    }
    return true;
  });
  // Triangles of no face record keep their set.
  const int32_t handle = get_record_word26_ptr(group);
  free_entity_display_lists(group);
  int32_t* g = replace_in_model(group, rec.data());
  if (!g) return nullptr;
  set_record_word26_ptr(g, handle);
  return g;
}

// ---- Updates ---------------------------------------------------------------------------------

int group_recount_status(int32_t* group, const float* /*box*/) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return 0;
  const int errors = record_errors_summarise(group, ctx);
  const int32_t before = get_group_word20(group);
  const bool checked = (get_op_status_byte(group, 0) & (1 | 2 | 4 | 8)) != 0;
  if (before == 0 && !checked) return 1;
  set_group_word20(group, errors > 0 ? 2 : 1);
  return 1;
}

namespace {

// icktxt_update_topology_run; with face >= 0 the face of that number joined
// the topology last, and the links are made again around it. tree_fresh: the
// context's tree was just built over its triangles as they are.
int update_topology(int32_t* group, const float* box, int32_t face, bool tree_fresh,
                    const std::vector<TriRecord*>* joined) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || get_record_word22_bit0(group)) return 1;
  const std::ptrdiff_t at = in_model(group) ? group - model_buffer : -1;
  set_model_size_tolerance(group);

  int err = 0;
  if (!tree_fresh || !ctx->tree) {
    // A fresh tree over the triangles.
    TriCell* all = nullptr;
    int count = 0;
    if (!collect_all(ctx, &all, &count)) {
      trilist_free(&all, ctx);
      return 0;
    }
    float tree_box[6] = {0, 0, 0, 0, 0, 0};
    if (all) trilist_box(all, tree_box);
    // The same triangles as welded before.
    const WeldRecord kept = weld_record_of(ctx);
    tree_free(ctx);
    ctx->tree = nullptr;
    const int built = mesh_tree_build(all, static_cast<uint32_t>(count), tree_box, &err, ctx);
    trilist_free(&all, ctx);
    if (!built) return 0;
    weld_record_restore(ctx, kept);
  }

  float update_box[6];
  if (box && box[0] <= box[3])
    std::copy(box, box + 6, update_box);
  else
    std::copy(ctx->tree->box, ctx->tree->box + 6, update_box);

  // Shared vertices and neighbour links: the kernel welds and links over the
  // whole tree, or around the new face when it gives the same.
  if (!relink_new_face(ctx, face, joined)) return 0;

  rec_for_each_child(group, [&](int32_t* c) {
    float fb[6];
    if (is_mesh_subobject(c) && get_record_cached_bbox(c, fb) && box_overlaps(fb, update_box, 3))
      free_entity_display_lists(c);
    return true;
  });

  // Gap outlines: the gap bits cleared (on all cores), the gaps traced anew;
  // after a new face the start triangles are found on all cores, the gap
  // bits cleared in the same walk.
  if (face < 0)
    tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
      toptri_clear_bit(t, TRI_BIT_GAP);
      toptri_clear_bit(t, TRI_BIT_GAP_COUNTS);
      return 0;
    });
  PolygonNode* polygons = nullptr;
  int polygon_count = 0;
  ++ctx->visit_stamp;
  if (!(face >= 0 ? tree_trace_open_chains(ctx->tree, true, &polygons, &polygon_count, &err, ctx)
                  : tree_visit_intersections(ctx->tree, nullptr, &polygons, &polygon_count, &err,
                                             nullptr, ctx))) {
    plg_list_free(&polygons);
    return 0;
  }
  std::vector<int32_t*> sets;
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) == INTERSET3) sets.push_back(c);
    return true;
  });
  for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
    const std::ptrdiff_t end = (*it - model_buffer) + rec_totlen(*it);
    const int32_t len = rec_totlen(*it);
    const bool ok = delete_record(*it, in_model(group) ? model_buffer : group) != 0;
    if (ok && in_model(group)) shift_nodes_behind(end, -len);
  }
  int ok = 1;
  if (polygons && at >= 0) {
    int32_t* g = model_buffer + at;
    const std::ptrdiff_t end = at + rec_totlen(g);
    const int32_t before = rec_totlen(g);
    const int32_t status = get_group_word20(g);
    ok = model_add_polygon_set(&g, polygons, 0.0, 0, 0);
    shift_nodes_behind(end, rec_totlen(g) - before);
    set_group_word20(g, status);  // the recount below decides the status
    group = g;
  }
  plg_list_free(&polygons);
  if (!ok) return 0;
  group_recount_status(group, update_box);
  return rec_totlen(group);
}

}  // namespace

int icktxt_update_topology_run(int32_t* group, const float* box) {
  return update_topology(group, box, -1);
}

// ---- Triangles -----------------------------------------------------------------------------

int tri_orientation_consistent(const TopoTriangle* a, const TopoTriangle* b) {
  if (!a || !b) return 1;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* p = a->v[i];
    const MeshVertex* q = a->v[(i + 1) % 3];
    for (int j = 0; j < 3; ++j) {
      const MeshVertex* s = b->v[j];
      const MeshVertex* t = b->v[(j + 1) % 3];
      if (p == s && q == t) return 0;  // the shared edge runs the same way in both
      if (p == t && q == s) return 1;
    }
  }
  return 1;
}

int recheck_inverted_normals(TopoTriangle* t) {
  if (!t) return 1;
  auto clear = [](TopoTriangle* x) {
    toptri_clear_bit(x, TRI_BIT_INVERTED_NORMAL);
    toptri_clear_bit(x, TRI_BIT_INVERTED_COUNTS);
  };
  auto set_pair = [](TopoTriangle* x, TopoTriangle* y) {
    for (TopoTriangle* z : {x, y}) {
      toptri_set_bit(z, TRI_BIT_INVERTED_NORMAL);
      toptri_set_bit(z, TRI_BIT_INVERTED_COUNTS);
    }
  };
  clear(t);
  for (TopoTriangle* n : t->nb)
    if (n) clear(n);
  for (TopoTriangle* n : t->nb)
    if (n && !tri_orientation_consistent(t, n)) set_pair(t, n);
  for (TopoTriangle* n : t->nb) {
    if (!n) continue;
    for (TopoTriangle* o : n->nb)
      if (o && o != t && !tri_orientation_consistent(n, o)) set_pair(n, o);
  }
  return 1;
}

int normals_deviate(const TriCell* list, double angle) {
  const double cosine = std::cos(angle * 3.1415927 / 180.0);
  const TopoTriangle* ref = nullptr;
  float rn[3] = {0, 0, 0};
  for (const TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || (t->status[1] & 2)) continue;
    if (!(t->status[0] & 1)) toptri_compute_normal(t);
    if (!ref) {
      ref = t;
      std::copy(t->normal, t->normal + 3, rn);
      continue;
    }
    const double dot = static_cast<double>(rn[0]) * t->normal[0] +
                       static_cast<double>(rn[1]) * t->normal[1] +
                       static_cast<double>(rn[2]) * t->normal[2];
    if (dot < cosine) return 1;
  }
  return 0;
}
