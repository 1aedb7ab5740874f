#include "mesh/repair/meshpart_steps.h"

#include <atomic>
#include <new>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "mesh/mesh_read.h"
#include "mesh/mesh_results.h"
#include "mesh/repair/face_merge.h"
#include "mesh/repair/face_parting.h"
#include "mesh/shells.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triquery.h"

namespace {

MeshpartProgressSink g_sink = nullptr;

bool progress(int percent) {
  if (g_sink) g_sink(percent);
  return print_progress_percent(0, percent, tool_progress) != 0;
}

void walk_triangles(MeshContext* ctx, void (*fn)(TopoTriangle*)) {
  if (!ctx || !ctx->tree) return;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    fn(r->topo);
    return true;
  });
}

void clear_merge_word(TopoTriangle* t) { t->mark = 0; }

// Every triangle's unit normal; one that has none is degenerate.
void set_normal(TopoTriangle* t) {
  if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
}

// set_normal for every triangle, on all cores: each record taken once, as
// the walk takes them, and stamped as it stamps them. A triangle met through
// a record that is not its own waits for the end (the result is the same).
void set_all_normals(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return;
  std::vector<TreeNode*> leaves;
  try {
    tree_gather_leaves(ctx->tree, leaves);
  } catch (const std::bad_alloc&) {
    walk_triangles(ctx, set_normal);
    return;
  }
  const uint32_t stamp = ++ctx->visit_stamp;
  std::atomic<bool> borrowed{false};
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      for (TriCell* c = leaves[i]->tris; c; c = c->next) {
        TriRecord* r = c->tri;
        if (!r || !record_stamp_first(r, stamp) || !r->topo) continue;
        if (r->topo->rec == r)
          set_normal(r->topo);
        else
          borrowed.store(true, std::memory_order_relaxed);
      }
    }
  });
  if (!borrowed.load()) return;
  for (TreeNode* leaf : leaves)
    for (TriCell* c = leaf->tris; c; c = c->next)
      if (c->tri && c->tri->topo && c->tri->topo->rec != c->tri) set_normal(c->tri->topo);
}

}  // namespace

void meshpart_progress_sink(MeshpartProgressSink sink) { g_sink = sink; }

int meshpart_topology(int* err, MeshContext* ctx) {
  if (!ctx || !ctx->run_state) return 0;
  RepairRunState* rs = ctx->run_state;
  rs->vertices_merged = 0;
  const float tol = static_cast<float>(meshpart_state().merge_tolerance);
  const int built = topology_state().set_passes ? topo_build_by_set(ctx->tree, &tol, rs, err, ctx)
                                                : topo_build(ctx->tree, &tol, rs, err, ctx);
  if (!built) return 0;
  set_all_normals(ctx);
  if (!progress(30)) return 0;
  ShellArray shells{};
  const int numbered = shells_build(0, &shells, err, ctx);
  shells_free(&shells, ctx);
  if (!numbered) return 0;
  return progress(32) ? 1 : 0;
}

int mark_duplicates(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return 1;
  const uint32_t stamp = ++ctx->visit_stamp;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
    for (TriCell* c = leaf->tris; c; c = c->next) {
      TriRecord* q = c->tri;
      if (!q || !q->topo || q->stamp == stamp) continue;
      q->stamp = stamp;
      for (TriCell* d = c->next; d; d = d->next) {
        TriRecord* p = d->tri;
        if (!p || !p->topo || p->topo == q->topo || !toptri_same_vertices(q->topo, p->topo)) continue;
        toptri_detach_neighbours(q->topo);
        toptri_detach_neighbours(p->topo);
        toptri_set_bit(q->topo, FACE_BIT_DUPLICATE);
        toptri_set_bit(p->topo, FACE_BIT_DUPLICATE);
      }
    }
    return true;
  });
  return 1;
}

int meshpart_group_faces(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx) {
  set->context = ctx;
  const int type = meshpart_state().separation_type;
  if (type >= 0 && type <= 2) {
    mark_duplicates(ctx);
    if (!progress(37)) return 0;
    mark_coplanar_overlaps(ctx);
    if (!progress(40)) return 0;
    if (!faces_group_directions(params, set, err, ctx)) return 0;
    if (!faces_cut_links(set)) return 0;
    if (!faces_border_polygons(params, set, err, ctx)) return 0;
  } else if (type == 3) {
    if (!faces_group_parting(params, set, meshpart_state().split_side, err, ctx)) return 0;
    if (!faces_build_adjacency(params, set, err)) return 0;
  }
  return progress(50) ? 1 : 0;
}

int meshpart_merge_faces(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx) {
  const int type = meshpart_state().separation_type;
  if (type == 2) {
    if (!faces_orient(params, set, ctx->run_state, err, ctx) || !progress(60)) return 0;
    faces_clear_marks(set);
    if (!progress(70) || !meshpart_merge_loop(params, set, err, ctx)) return 0;
  } else if (type == 3) {
    const int ok = faces_propagate_sides(params, set, err);
    faces_adjacency_free(set);
    if (!ok) return 0;
  }
  return progress(80) ? 1 : 0;
}

int meshpart_merge_loop(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* ctx) {
  const int32_t n = set->count;
  int last = 70;
  walk_triangles(ctx, clear_merge_word);
  MergeWorkScope work;  // the contact records and segment states of this loop
  auto report = [&]() {
    if (n <= 0) return true;
    const int p = 70 + static_cast<int>((10LL * (n - set->count)) / n);
    if (p == last) return true;
    last = p;
    return progress(p);
  };
  bool ok = true;
  for (int32_t i = 0; ok && i < set->count; ++i) {
    int32_t d = 0;
    int flip = 0;
    if (!face_find_partner(params, set, i, &d, &flip, err, ctx)) {
      ok = false;
      break;
    }
    while (d > 0) {
      if (flip) trilist_reverse(set->faces[d].tris);
      if (!faces_stitch(params, set, i, d, err, ctx)) {
        ok = false;
        break;
      }
      face_merge(set, i, d);
      if (d < i) --i;  // the grown face moved down with the records after d
      if (!face_find_partner(params, set, i, &d, &flip, err, ctx)) {
        ok = false;
        break;
      }
      if (!report()) {
        ok = false;
        break;
      }
    }
    if (ok && !report()) ok = false;
  }
  walk_triangles(ctx, clear_merge_word);
  return ok ? 1 : 0;
}

void faces_clear_marks(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i)
    for (TriCell* c = set->faces[i].tris; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      toptri_clear_bit(t, TRI_BIT_DUPLICATE);
      toptri_clear_bit(t, TRI_BIT_INTERSECT);
      toptri_clear_bit(t, TRI_BIT_DUPLICATE_IN_SHELL);
      toptri_clear_bit(t, TRI_BIT_INTERSECT_IN_SHELL);
    }
}

int faces_unlink_creases(SeparationParams* params, MeshFaceSet* set, MeshContext* /*ctx*/) {
  const double limit = params ? params->area_cos : 0.0;
  for (int32_t i = 0; i < set->count; ++i) {
    if (set->faces[i].origin_kind != FACE_KIND_SMOOTH) continue;
    for (TriCell* c = set->faces[i].tris; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t || toptri_bit(t, TRI_BIT_DEGENERATE)) continue;
      for (int k = 0; k < 3; ++k) {
        TopoTriangle* n = t->nb[k];
        if (!n || n->group != t->group || toptri_bit(n, TRI_BIT_DEGENERATE)) continue;
        const double dot = static_cast<double>(t->normal[0]) * n->normal[0] +
                           static_cast<double>(t->normal[1]) * n->normal[1] +
                           static_cast<double>(t->normal[2]) * n->normal[2];
        if (dot < limit) toptri_detach_neighbour(t, k);
      }
    }
  }
  return 1;
}

int faces_export_borders(const MeshFaceSet* set, const PolygonNode* extra, int /*ignored*/,
                         RecordBuffer* out) {
  if (!set || !out) return 0;
  std::vector<const PolygonNode*> lists;
  try {
    for (int32_t i = 0; i < set->count; ++i) lists.push_back(set->faces[i].plgs);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!buffer_add_polygon_lists(lists, out)) return 0;
  return !extra || buffer_add_polygon_set(extra, out) ? 1 : 0;
}
