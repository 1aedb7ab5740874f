#include "mesh/repair/repair_stages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "mesh/repair/chains.h"
#include "mesh/cut.h"
#include "mesh/orient.h"
#include "mesh/repair/refine_marked.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/tritri.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"
#include "mesh/repair/zip.h"
#include "mesh/shells.h"

namespace {

constexpr double kFloatEpsilon = 1.1920928955078125e-07;  // 2^-23

void set_err(int* err) {
  if (err) *err = 1;
}

bool degenerate_slots(const TopoTriangle* t) {
  return t->v[0] == t->v[1] || t->v[1] == t->v[2] || t->v[0] == t->v[2];
}

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

// The merge tolerance of the run (-m, or the point tolerance) as the welds
// take it.
float merge_tolerance() { return static_cast<float>(repair_options().merge_tolerance); }

// Unites box with the record boxes of the list.
void box_add_records(float* box, const TriCell* list) {
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri) box_add_points(c->tri->box, c->tri->box + 3, box);
}

// The counts of the last rebuild into the run's records.
void store_three_neighbour_count(MeshContext* ctx, int32_t n) {
  if (ctx->run_state) ctx->run_state->result_counters[0] = n;
  if (RepairRunBlock* blk = repair_run_block(ctx)) blk->three_neighbour_count = n;
}

// The records tree_walk_records(root, ctx, region, ...) hands on that pass
// keep, in its order, into out; every record it would stamp ends stamped. keep
// is pure: it is asked on all cores, once per leaf that holds the record.
// Small trees are walked in order. false on exhausted memory (out then holds
// part of them and the stamps are partly set).
template <class Keep>
bool tree_records_where(TreeNode* root, MeshContext* ctx, const float* region, Keep&& keep,
                        std::vector<TriRecord*>& out) {
  constexpr uint32_t kParallelFrom = 4096;
  if (!root || !ctx) return true;
  try {
    if (ctx->tri_count < kParallelFrom) {
      tree_walk_records(root, ctx, region, [&](TriRecord* r) {
        if (keep(r)) out.push_back(r);
        return true;
      });
      return true;
    }
    const uint32_t stamp = ++ctx->visit_stamp;
    std::vector<TreeNode*> leaves;
    tree_walk_leaves(root, region, 3, [&](TreeNode* n) {
      leaves.push_back(n);
      return true;
    });
    // Per leaf on all cores: what passes is listed, what fails is stamped
    // (a record fails in every leaf that holds it).
    std::vector<std::vector<TriRecord*>> taken(leaves.size());
    std::atomic<bool> failed{false};
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) {
        for (TriCell* c = leaves[i]->tris; c; c = c->next) {
          TriRecord* r = c->tri;
          if (!r) continue;
          if (r->topo && (!region || box_overlaps_inline(r->box, region, 3)) && keep(r)) {
            try {
              taken[i].push_back(r);
            } catch (const std::bad_alloc&) {
              failed.store(true, std::memory_order_relaxed);
              return;
            }
          } else {
            std::atomic_ref<uint32_t>(r->stamp).store(stamp, std::memory_order_relaxed);
          }
        }
      }
    });
    if (failed.load()) return false;
    // In leaf order, each at its first sight.
    for (const std::vector<TriRecord*>& leaf : taken)
      for (TriRecord* r : leaf) {
        if (r->stamp == stamp) continue;
        r->stamp = stamp;
        out.push_back(r);
      }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// ---- Open triangles ---------------------------------------------------------------------------

void open_triangles_free(OpenTriangles* open, MeshContext* ctx) {
  if (!open) return;
  trilist_free(&open->list, ctx);
  open->count = 0;
  box_init_empty(open->box);
  open->valid = 0;
  open->exact = 0;
}

namespace {

// The open set one stage left for the next, with what must be unchanged for
// it to hold: the context, its tree, triangle count and visit stamp, and the
// gap search's lists. No references are held: nothing is read from it unless
// all of these match.
struct KeptOpen {
  bool set = false;
  const MeshContext* ctx = nullptr;
  const TreeNode* tree = nullptr;
  uint32_t tri_count = 0;
  uint32_t stamp = 0;
  const PolygonNode* gaps = nullptr;
  const TriCell* floating = nullptr;
  int32_t gap_count = 0;
  int32_t floating_count = 0;
  std::vector<TriRecord*> records;  // in list order
  float box[6] = {};
};

thread_local KeptOpen g_kept;

void kept_drop() {
  g_kept.set = false;
  g_kept.records.clear();
}

}  // namespace

void open_triangles_keep(MeshContext* ctx, const OpenTriangles* open) {
  kept_drop();
  RepairTopologyState* ts = ctx ? repair_topology(ctx) : nullptr;
  if (!ts || !open || !open->valid || !open->exact) return;
  // A set of open triangles goes with a gap or a floating triangle: with
  // neither, a later context could not be told apart from this one.
  if (open->list && !ts->gaps && !ts->floating) return;
  try {
    g_kept.records.reserve(static_cast<std::size_t>(open->count));
    for (const TriCell* c = open->list; c; c = c->next) g_kept.records.push_back(c->tri);
  } catch (const std::bad_alloc&) {
    kept_drop();
    return;
  }
  g_kept.ctx = ctx;
  g_kept.tree = ctx->tree;
  g_kept.tri_count = ctx->tri_count;
  g_kept.stamp = ctx->visit_stamp;
  g_kept.gaps = ts->gaps;
  g_kept.floating = ts->floating;
  g_kept.gap_count = ts->gap_count;
  g_kept.floating_count = ts->floating_count;
  std::copy(open->box, open->box + 6, g_kept.box);
  g_kept.set = true;
}

int open_triangles_take(MeshContext* ctx, OpenTriangles* open) {
  RepairTopologyState* ts = ctx ? repair_topology(ctx) : nullptr;
  const bool match = g_kept.set && ts && open && g_kept.ctx == ctx && g_kept.tree == ctx->tree &&
                     g_kept.tri_count == ctx->tri_count && g_kept.stamp == ctx->visit_stamp &&
                     g_kept.gaps == ts->gaps && g_kept.floating == ts->floating &&
                     g_kept.gap_count == ts->gap_count &&
                     g_kept.floating_count == ts->floating_count;
  if (!match) {
    kept_drop();
    return 0;
  }
  open_triangles_free(open, ctx);
  // Cells go on at the head: the records in reverse give the kept order.
  for (auto it = g_kept.records.rbegin(); it != g_kept.records.rend(); ++it) {
    TriCell* cell = trilist_push(&open->list, 0, ctx);
    if (!cell) {  // the caller walks the tree instead
      kept_drop();
      open_triangles_free(open, ctx);
      return 0;
    }
    cell->tri = tri_addref(*it);
    ++open->count;
  }
  std::copy(g_kept.box, g_kept.box + 6, open->box);
  open->valid = 1;
  open->exact = 1;
  kept_drop();
  return 1;
}

int open_triangles_collect(OpenTriangles* open, const float* region, MeshContext* ctx, int* err,
                           int remove_degenerate) {
  trilist_free(&open->list, ctx);
  open->count = 0;
  box_init_empty(open->box);
  open->valid = 0;
  open->exact = 0;
  if (!ctx->tree) {
    open->valid = 1;
    open->exact = region ? 0 : 1;
    return 1;
  }
  // Degenerate triangles (two corner slots on one vertex) leave the mesh
  // first, as every topology build removes them; their neighbours lose a
  // link and are collected with the rest.
  std::vector<TriRecord*> gone, found;
  bool ok = tree_records_where(
      ctx->tree, ctx, region,
      [](const TriRecord* r) {
        const TopoTriangle* t = r->topo;
        if (!has_corners(t)) return false;
        return degenerate_slots(t) || !(t->nb[0] && t->nb[1] && t->nb[2]);
      },
      found);
  // Degenerate triangles are listed with the open ones; without
  // remove_degenerate only the open ones among them stay.
  bool degenerate = false;
  for (TriRecord* r : found) {
    if (!ok) break;
    TopoTriangle* t = r->topo;
    if (degenerate_slots(t)) {
      degenerate = true;
      if (remove_degenerate) {
        gone.push_back(tri_addref(r));  // held while the tree lets go of it
        continue;
      }
      if (t->nb[0] && t->nb[1] && t->nb[2]) continue;
    }
    TriCell* cell = trilist_push(&open->list, 0, ctx);
    if (!cell) {
      ok = false;
      break;
    }
    cell->tri = tri_addref(r);
    ++open->count;
  }
  if (ok && !gone.empty()) {
    for (TriRecord* r : gone) {
      TopoTriangle* t = r->topo;
      for (TopoTriangle* n : t->nb) {
        if (!n || degenerate_slots(n) || !(n->nb[0] && n->nb[1] && n->nb[2]) || !n->rec) continue;
        TriCell* cell = trilist_push(&open->list, 0, ctx);
        if (!cell) {
          ok = false;
          break;
        }
        cell->tri = tri_addref(n->rec);
        ++open->count;
      }
      if (!ok) break;
      toptri_detach_neighbours(t);
      toptri_detach_cuts(t);
    }
    if (ok) tree_remove_triangles(gone.data(), gone.size(), ctx);
  }
  for (TriRecord* r : gone) tri_release(r, ctx);
  if (!ok) {
    set_err(err);
    open_triangles_free(open, ctx);
    return 0;
  }
  box_add_records(open->box, open->list);
  open->valid = 1;
  open->exact = !region && !degenerate ? 1 : 0;
  return 1;
}

namespace {

// What a rebuild may change of a listed triangle: its corners, where they
// are, and its links.
struct OpenState {
  const TriRecord* rec;
  const TopoTriangle* topo;
  std::array<const MeshVertex*, 3> v;
  std::array<float, 9> at;
  std::array<const TopoTriangle*, 3> nb;
  bool operator==(const OpenState& o) const {
    return rec == o.rec && topo == o.topo && v == o.v && nb == o.nb &&
           std::memcmp(at.data(), o.at.data(), sizeof at) == 0;
  }
};

bool open_state(const TriCell* list, std::vector<OpenState>& out) {
  try {
    for (const TriCell* c = list; c; c = c->next) {
      OpenState s{c->tri, c->tri ? c->tri->topo : nullptr, {}, {}, {}};
      if (const TopoTriangle* t = s.topo)
        for (int k = 0; k < 3; ++k) {
          s.v[k] = t->v[k];
          s.nb[k] = t->nb[k];
          if (const MeshVertex* p = t->v[k]) {
            s.at[3 * k] = p->x;
            s.at[3 * k + 1] = p->y;
            s.at[3 * k + 2] = p->z;
          }
        }
      out.push_back(s);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// mesh_relink_open; with whole the open triangles are collected from the
// whole tree (an exact set serves as it is), otherwise as there.
int relink_open(MeshContext* ctx, int merge, OpenTriangles* open, double reach,
                const TriCell* added, int* err, TriCell** closed, bool whole) {
  if (!ctx || !open) return 0;
  RepairRunState* rs = ctx->run_state;
  // Nothing outside the open triangles and what was made next to them can
  // have changed since they were collected: the walk keeps to that region.
  float region[6];
  const float* where = nullptr;
  if (whole) {
    if (!open->exact) open_triangles_free(open, ctx);
  } else if (open->valid) {
    std::copy(open->box, open->box + 6, region);
    box_add_records(region, added);
    const float w = static_cast<float>(reach) + 4.0f * point_tolerance;
    for (int k = 0; k < 3; ++k) {
      region[k] -= w;
      region[k + 3] += w;
    }
    where = region;
  }
  if (!(whole && open->exact) && !open_triangles_collect(open, where, ctx, err, 1)) return 0;
  // An exact set stays exact when the rebuild changes nothing: every link,
  // weld and removal it makes touches a listed triangle. Otherwise a
  // triangle outside it may have lost a link or become degenerate.
  std::vector<OpenState> before;
  const uint32_t tri_count = ctx->tri_count;
  if (open->exact && !open_state(open->list, before)) open->exact = 0;
  // The edge errors are found again for every open triangle.
  if (rs) {
    rs->result_counters[0] = rs->result_counters[1] = rs->result_counters[2] = 0;
    trilist_free(&rs->edge_error_tris, ctx);
    rs->edge_error_tri_count = 0;
    edge_errors_free(&rs->edge_errors, ctx);
  }
  if (merge && open->count > 0) {
    const float tol = merge_tolerance();
    if (!topo_merge_vertices(open->list, open->count, tol > 0.0f ? &tol : nullptr, err, ctx))
      return 0;
    // Welding may have put two corners of a triangle on one vertex.
    bool any = false;
    for (TriCell* c = open->list; c && !any; c = c->next)
      any = c->tri->topo && has_corners(c->tri->topo) && degenerate_slots(c->tri->topo);
    if (any) {
      float box[6];
      std::copy(open->box, open->box + 6, box);
      if (!open_triangles_collect(open, box, ctx, err, 1)) return 0;
    }
  }
  if (open->count > 0) {
    if (!edges_match_exact(open->list, open->count, 1, ctx)) {
      if (topology_state().stop_answered) return 0;
      // Exhausted memory in the sort: the tree search links what it can.
    }
    if (!topo_search_neighbours_list(open->list, ctx->tree, rs, err, ctx)) return 0;
    if (!trilist_check_neighbours(open->list, ctx)) {
      set_err(err);
      return 0;
    }
  }
  if (open->exact) {
    std::vector<OpenState> after;
    if (ctx->tri_count != tri_count || !open_state(open->list, after) || after != before)
      open->exact = 0;
  }
  // Keep only the triangles still open.
  TriCell** link = &open->list;
  open->count = 0;
  while (TriCell* c = *link) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (t && has_corners(t) && !(t->nb[0] && t->nb[1] && t->nb[2])) {
      ++open->count;
      link = &c->next;
    } else {
      *link = c->next;
      c->next = nullptr;
      if (closed && t) {
        c->next = *closed;
        *closed = c;
      } else {
        tricell_free(c, ctx);
      }
    }
  }
  box_init_empty(open->box);
  box_add_records(open->box, open->list);
  store_three_neighbour_count(ctx, static_cast<int32_t>(ctx->tri_count) - open->count);
  if (RepairTopologyState* ts = repair_topology(ctx)) {
    ts->edge_error_tris = rs ? rs->edge_error_tri_count : 0;
    ts->merge_switch = merge ? 0 : 1;
  }
  return 1;
}

}  // namespace

int mesh_relink_open(MeshContext* ctx, int merge, OpenTriangles* open, double reach,
                     const TriCell* added, int* err, TriCell** closed) {
  return relink_open(ctx, merge, open, reach, added, err, closed, !open || !open->valid);
}

int open_triangles_floating(const OpenTriangles* open, TriCell** out, int* count, int* err,
                            MeshContext* ctx) {
  for (const TriCell* c = open->list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || t->nb[0] || t->nb[1] || t->nb[2]) continue;
    TriCell* cell = trilist_push(out, 0, ctx);
    if (!cell) {
      set_err(err);
      return 0;
    }
    cell->tri = tri_addref(c->tri);
    if (count) ++*count;
  }
  return 1;
}

int open_triangles_trace(const OpenTriangles* open, PolygonNode** gaps, int* count, int* err,
                         MeshContext* ctx) {
  int n = 0;
  ++ctx->visit_stamp;
  const int ok = trace_leaf(open->list, gaps, &n, err, nullptr, ctx) &&
                 plg_list_split_touching(gaps, &n, err);
  if (count) *count = plg_list_count(*gaps);
  return ok;
}

int32_t gap_point_total(const PolygonNode* gaps) {
  int64_t n = 0;
  for (const PolygonNode* g = gaps; g; g = g->next)
    if (g->polygon) n += g->polygon->count;
  return static_cast<int32_t>(std::min<int64_t>(n, INT_MAX - 1));
}

// ---- Orientation ------------------------------------------------------------------------------

int mesh_link_census(MeshContext* ctx, int32_t* components, int32_t* inconsistent) {
  std::vector<TopoTriangle*> tris;
  try {
    tris.reserve(ctx->tri_count);
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (has_corners(t)) tris.push_back(t);
      return true;
    });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Union-find over the links on all cores (a root is the least index of its
  // piece, so the count does not depend on the order of the joins); a
  // triangle's mark holds its index + 1 meanwhile.
  using Range = tbb::blocked_range<std::size_t>;
  constexpr std::size_t kGrain = std::size_t{1} << 12;
  const std::size_t n = tris.size();
  std::vector<int32_t> parent(n);
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      parent[i] = static_cast<int32_t>(i);
      tris[i]->mark = static_cast<int32_t>(i + 1);
    }
  });
  auto up = [&](int32_t x) { return std::atomic_ref<int32_t>(parent[static_cast<std::size_t>(x)]); };
  auto find = [&](int32_t x) {
    for (;;) {
      int32_t p = up(x).load(std::memory_order_relaxed);
      if (p == x) return x;
      const int32_t g = up(p).load(std::memory_order_relaxed);
      if (g != p) up(x).compare_exchange_weak(p, g, std::memory_order_relaxed);
      x = g;
    }
  };
  auto unite = [&](int32_t a, int32_t b) {
    for (;;) {
      a = find(a);
      b = find(b);
      if (a == b) return;
      if (a < b) std::swap(a, b);
      int32_t expect = a;
      if (up(a).compare_exchange_strong(expect, b, std::memory_order_relaxed)) return;
    }
  };
  const int32_t same_way = tbb::parallel_reduce(
      Range(0, n, kGrain), int32_t{0},
      [&](const Range& r, int32_t acc) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          const TopoTriangle* t = tris[i];
          for (int k = 0; k < 3; ++k) {
            const TopoTriangle* u = t->nb[k];
            if (!u || u->mark <= 0 || u->mark - 1 <= static_cast<int32_t>(i)) continue;  // each pair once
            for (int j = 0; j < 3; ++j)
              if (u->v[j] == t->v[k] && u->v[(j + 1) % 3] == t->v[(k + 1) % 3]) {
                ++acc;
                break;
              }
            unite(static_cast<int32_t>(i), u->mark - 1);
          }
        }
        return acc;
      },
      std::plus<int32_t>());
  const int32_t pieces = tbb::parallel_reduce(
      Range(0, n, kGrain), int32_t{0},
      [&](const Range& r, int32_t acc) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          if (parent[i] == static_cast<int32_t>(i)) ++acc;
          tris[i]->mark = 0;
        }
        return acc;
      },
      std::plus<int32_t>());
  if (components) *components = pieces;
  if (inconsistent) *inconsistent = same_way;
  return 1;
}

int links_disagree(const TriCell* list) {
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || !has_corners(t)) continue;
    for (int k = 0; k < 3; ++k) {
      const TopoTriangle* u = t->nb[k];
      if (!has_corners(u)) continue;
      for (int j = 0; j < 3; ++j)
        if (u->v[j] == t->v[k] && u->v[(j + 1) % 3] == t->v[(k + 1) % 3]) return 1;
    }
  }
  return 0;
}

int mesh_check_orientation(MeshContext* ctx, int* err) {
  int32_t components = 0, inconsistent = 0;
  if (!mesh_link_census(ctx, &components, &inconsistent)) {
    set_err(err);
    return 0;
  }
  RepairTopologyState* ts = repair_topology(ctx);
  if (inconsistent != 0 && ctx->run_state && !(ts && ts->no_orient))
    return mesh_orient_components(ctx, err);
  if (ts) {
    ts->shell_count = components;
    ts->component_count = components;
    ts->inconsistent_pairs = 0;
    ts->rebuilt_switches[0] = ts->rebuilt_switches[1] = 1;
  }
  if (RepairRunBlock* blk = repair_run_block(ctx)) blk->component_count = components;
  return 1;
}

int mesh_orient_components(MeshContext* ctx, int* err) {
  RepairTopologyState* ts = repair_topology(ctx);
  RepairRunState* rs = ctx->run_state;
  if (!rs) return 0;
  int32_t components = 0, inconsistent = 0;
  if (ts && ts->no_orient) {
    ShellArray shells{};
    const int ok = shells_build(0, &shells, err, ctx);
    components = shells.count;
    shells_free(&shells, ctx);
    if (!ok) return 0;
  } else {
    tree_reset_normals(ctx->tree);
    rs->orient_mode = 0;
    rs->flip_flag = 1;
    rs->normal_flag = 1;
    if (!orient_mesh(ctx->tree, rs, err, ctx)) return 0;
    components = rs->orient_components;
    inconsistent = rs->orient_inconsistent;
  }
  if (ts) {
    ts->shell_count = components;
    ts->component_count = components;
    ts->inconsistent_pairs = inconsistent;
    ts->rebuilt_switches[0] = ts->rebuilt_switches[1] = 1;
  }
  if (RepairRunBlock* blk = repair_run_block(ctx)) blk->component_count = components;
  return 1;
}

// ---- Topology rebuild -------------------------------------------------------------------------

namespace {

void report_rebuild_counts(MeshContext* ctx, const RepairTopologyState* ts) {
  const int32_t three = ctx->run_state ? ctx->run_state->result_counters[0] : 0;
  const auto total = static_cast<int32_t>(ctx->tri_count);
  if (total != three)
    meshmend_message(
        10, tool_format("%1d triangles with less than three neighbors after reconstruction.",
                        total - three));
  if (ts && ts->duplicate_pairs != 0) {
    meshmend_message(10, tool_format("%1d non-thin duplicate triangle pairs in the triangle mesh "
                                     "after reconstruction.",
                                     ts->duplicate_pairs));
    meshmend_message(10, tool_format("%1d duplicate triangles removed (non-thin and thin) after "
                                     "reconstruction.",
                                     ts->duplicates_removed));
  }
  if (ts && ts->edge_error_tris != 0)
    meshmend_message(10, tool_format("%1d triangles with edge errors after reconstruction.",
                                     ts->edge_error_tris));
}

void report_shell_counts(const RepairTopologyState* ts) {
  if (!ts) return;
  if (ts->component_count > 1)
    meshmend_message(
        10, tool_format("the number of disconnected components after reconstruction: %1d.",
                        ts->component_count));
  if (ts->inconsistent_pairs != 0)
    meshmend_message(
        10, tool_format("the number of inconsistent triangle pairs after reconstruction: %1d.",
                        ts->inconsistent_pairs));
}

}  // namespace

namespace {

// The rebuild of meshmend_reconstruct. Without an open set to fill the
// shells are numbered and oriented afterwards; with one, the open triangles
// are left in it for the passes that follow and the shells are left alone.
int reconstruct(MeshContext* ctx, int merge, int report, OpenTriangles* keep, int* err) {
  if (!ctx) return 0;
  RepairTopologyState* ts = repair_topology(ctx);
  const RepairOptions& opts = repair_options();
  if (report) meshmend_message(3, "reconstructing the topology information.");
  OpenTriangles local;
  OpenTriangles* open = keep ? keep : &local;
  const int ok = relink_open(ctx, merge, open, 0.0, nullptr, err, nullptr, true);
  open_triangles_free(&local, ctx);
  if (!ok) return 0;
  if (!opts.verify_only) {
    if (report) report_rebuild_counts(ctx, ts);
    if (ts && ts->deleted_area > 0.0 && ts->total_area > kFloatEpsilon) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "deleted triangle area for edge errors %.3f square units (%.2f%%) after "
                    "reconstruction.",
                    ts->deleted_area, 100.0 * ts->deleted_area / ts->total_area);
      meshmend_message(10, buf);
    }
  }
  if (ts) ts->rebuilt_switches[0] = ts->rebuilt_switches[1] = 1;
  if (keep) return 1;
  // A context made outside a run has no kernel run state: the pieces are
  // counted without orienting them.
  if (!(ctx->run_state ? meshmend_number_shells(err, ctx) : mesh_check_orientation(ctx, err)))
    return 0;
  if (!opts.verify_only && report) report_shell_counts(ts);
  return 1;
}

}  // namespace

int meshmend_reconstruct(MeshContext* ctx, int merge, int report, int* err) {
  return reconstruct(ctx, merge, report, nullptr, err);
}

void topology_report(MeshContext* ctx) {
  if (!ctx) return;
  const RepairTopologyState* ts = repair_topology(ctx);
  report_rebuild_counts(ctx, ts);
  report_shell_counts(ts);
}

// ---- Gap search -------------------------------------------------------------------------------

double gap_polygon_diameter(const IntersectionPolygon* plg, double at_least) {
  if (!plg || plg->count < 2) return 0.0;
  const int n = plg->count;
  const PolygonPoint* p = plg->points;
  auto d2 = [&](int i, int j) {
    const double x = static_cast<double>(p[i].pos[0]) - p[j].pos[0];
    const double y = static_cast<double>(p[i].pos[1]) - p[j].pos[1];
    const double z = static_cast<double>(p[i].pos[2]) - p[j].pos[2];
    return x * x + y * y + z * z;
  };
  double best = 0.0;
  constexpr int kSmall = 64;
  if (n <= kSmall) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) best = std::max(best, d2(i, j));
    return std::sqrt(best);
  }
  // A first answer from farthest-point sweeps, then every pair of runs of
  // consecutive points whose boxes can hold a farther pair is compared point
  // by point: exact, and near linear for the curves a border makes.
  int a = 0;
  for (int sweep = 0; sweep < 3; ++sweep) {
    int far = a;
    double fd = -1.0;
    for (int j = 0; j < n; ++j) {
      const double d = d2(a, j);
      if (d > fd) {
        fd = d;
        far = j;
      }
    }
    best = std::max(best, fd);
    a = far;
  }
  best = std::max(best, at_least * at_least);
  // Runs of consecutive points in a binary tree of boxes; pairs of nodes are
  // opened only while their boxes can hold a pair farther apart than the
  // best so far: exact, and close to n log n for the curves a border makes.
  // Each node also holds the segment from its first point to its last and
  // how far its points lie from it (a run along a smooth curve lies close to
  // its chord): no pair of two nodes is farther apart than the farthest ends
  // of their segments plus both distances.
  struct Node {
    float box[6];
    int lo, hi, left, right;
    double off;
  };
  std::vector<Node> nodes;
  nodes.reserve(static_cast<std::size_t>(2 * (n / 16 + 1)));
  constexpr int kRun = 32;
  // The farthest point of [lo, hi) from the segment p[lo]-p[hi-1].
  auto off_chord = [&](int lo, int hi) {
    const float* a = p[lo].pos;
    const float* b = p[hi - 1].pos;
    const double v[3] = {static_cast<double>(b[0]) - a[0], static_cast<double>(b[1]) - a[1],
                         static_cast<double>(b[2]) - a[2]};
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    double far = 0.0;
    for (int i = lo; i < hi; ++i) {
      const double w[3] = {static_cast<double>(p[i].pos[0]) - a[0],
                           static_cast<double>(p[i].pos[1]) - a[1],
                           static_cast<double>(p[i].pos[2]) - a[2]};
      const double t = vv > 0.0 ? std::clamp((w[0] * v[0] + w[1] * v[1] + w[2] * v[2]) / vv, 0.0, 1.0)
                                : 0.0;
      double s = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = w[k] - t * v[k];
        s += d * d;
      }
      far = std::max(far, s);
    }
    return std::sqrt(far);
  };
  // Coordinates' size, for the rounding room of the chord bound.
  double extent = 0.0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) extent = std::max(extent, std::fabs(static_cast<double>(p[i].pos[k])));
  auto build = [&](auto&& self, int lo, int hi) -> int {
    const int id = static_cast<int>(nodes.size());
    nodes.push_back(Node{{}, lo, hi, -1, -1, off_chord(lo, hi)});
    if (hi - lo <= kRun) {
      box_init_empty(nodes[static_cast<std::size_t>(id)].box);
      for (int i = lo; i < hi; ++i) box_add_point(nodes[static_cast<std::size_t>(id)].box, p[i].pos);
      return id;
    }
    const int mid = lo + (hi - lo) / 2;
    const int l = self(self, lo, mid);
    const int r = self(self, mid, hi);
    Node& me = nodes[static_cast<std::size_t>(id)];
    me.left = l;
    me.right = r;
    const float* bl = nodes[static_cast<std::size_t>(l)].box;
    const float* br = nodes[static_cast<std::size_t>(r)].box;
    for (int k = 0; k < 3; ++k) {
      me.box[k] = std::min(bl[k], br[k]);
      me.box[k + 3] = std::max(bl[k + 3], br[k + 3]);
    }
    return id;
  };
  const int root = build(build, 0, n);
  auto reach2 = [&](int a, int b) {
    const float* a6 = nodes[static_cast<std::size_t>(a)].box;
    const float* b6 = nodes[static_cast<std::size_t>(b)].box;
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = std::max(static_cast<double>(a6[k + 3]) - b6[k],
                                static_cast<double>(b6[k + 3]) - a6[k]);
      sum += d * d;
    }
    return sum;
  };
  // Whether no pair of the nodes can be farther apart than best, by their
  // chords (with room for rounding).
  auto chords_below = [&](int a, int b) {
    const Node& na = nodes[static_cast<std::size_t>(a)];
    const Node& nb = nodes[static_cast<std::size_t>(b)];
    const double ends = std::max(std::max(d2(na.lo, nb.lo), d2(na.lo, nb.hi - 1)),
                                 std::max(d2(na.hi - 1, nb.lo), d2(na.hi - 1, nb.hi - 1)));
    const double bound = std::sqrt(ends) + na.off + nb.off;
    const double room = 1e-9 * (bound + extent);
    return (bound + room) * (bound + room) <= best;
  };
  std::vector<std::pair<int, int>> stack{{root, root}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (reach2(a, b) <= best || chords_below(a, b)) continue;
    const Node& na = nodes[static_cast<std::size_t>(a)];
    const Node& nb = nodes[static_cast<std::size_t>(b)];
    const bool leaf_a = na.left < 0, leaf_b = nb.left < 0;
    if (leaf_a && leaf_b) {
      for (int i = na.lo; i < na.hi; ++i)
        for (int j = std::max(a == b ? i + 1 : nb.lo, nb.lo); j < nb.hi; ++j)
          best = std::max(best, d2(i, j));
    } else if (a == b) {
      stack.push_back({na.left, na.left});
      stack.push_back({na.right, na.right});
      stack.push_back({na.left, na.right});
    } else if (!leaf_a && (leaf_b || na.hi - na.lo >= nb.hi - nb.lo)) {
      stack.push_back({na.left, b});
      stack.push_back({na.right, b});
    } else {
      stack.push_back({a, nb.left});
      stack.push_back({a, nb.right});
    }
  }
  return std::sqrt(best);
}

void gap_report_longest_edge(const PolygonNode* gaps) {
  if (!gaps) return;
  double longest = 0.0;
  for (const PolygonNode* g = gaps; g; g = g->next)
    longest = std::max(longest, gap_polygon_diameter(g->polygon, longest));
  meshmend_message(3, tool_format("longest possible fill triangle edge: %1.2f units.", longest));
}

int meshmend_find_gaps(MeshContext* ctx, int* err) {
  if (!ctx) return 0;
  RepairTopologyState* ts = repair_topology(ctx);
  if (!ts) return 0;
  meshmend_message(10, "gap(s) in the triangle mesh, searching ....");
  // The open set the stage before left, else one walk for the triangles with
  // an open edge; the floating ones and the starts of the borders are among
  // them.
  OpenTriangles open;
  const bool kept = open_triangles_take(ctx, &open) != 0;
  trilist_free(&ts->floating, ctx);
  ts->floating_count = 0;
  plg_list_free(&ts->gaps);
  ts->gap_count = 0;
  const int ok =
      (kept || open_triangles_collect(&open, nullptr, ctx, err, 0)) &&
      open_triangles_floating(&open, &ts->floating, &ts->floating_count, err, ctx) &&
      open_triangles_trace(&open, &ts->gaps, &ts->gap_count, err, ctx);
  if (ok) open_triangles_keep(ctx, &open);
  open_triangles_free(&open, ctx);
  if (!ok) return 0;
  if (ts->gap_count > 0) {
    ts->item_gap_count = ts->gap_count;
    gap_report_longest_edge(ts->gaps);
  }
  return 1;
}

int remove_unconnected_triangles(TriCell* list, MeshContext* ctx) {
  if (!ctx) return 0;
  meshmend_message(3, "removing triangles with no neighbors.");
  std::vector<TriRecord*> gone;
  for (TriCell* c = list; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || !r->topo) continue;
    toptri_detach_neighbours(r->topo);
    toptri_detach_cuts(r->topo);
    gone.push_back(r);
  }
  tree_remove_triangles(gone.data(), gone.size(), ctx);
  return 1;
}

// ---- Stitching --------------------------------------------------------------------------------

int repair_marks_added() { return repair_options().has('p') ? 1 : 0; }

int meshmend_stitch(MeshContext* ctx, int* err, int mode) {
  if (!ctx) return 0;
  RepairOptions& opts = repair_options();
  RepairTopologyState* ts = repair_topology(ctx);
  GapFillParams* fp = repair_fill_params(ctx);
  if (!ts || !fp) return 0;
  const double saved_b = opts.stitch_tolerance;
  if (mode == 1) {
    opts.stitch_tolerance = fp->smooth_accuracy;
  } else if (!opts.has('b')) {
    return 1;
  }
  const double b = opts.stitch_tolerance;
  const bool had_floating = ts->floating != nullptr || ts->floating_count != 0;
  fp->direction_cos_limit = 0.7;
  fp->stitch_gap_tolerance = b;
  repair_low_stitch_tolerance() = b / 100.0;
  double d = b / 100.0;
  OpenTriangles open;
  // The gap search's open set serves the first rebuild while the merging
  // moves no corner.
  open_triangles_take(ctx, &open);
  TriCell* closed = nullptr;  // triangles the passes linked on every side
  int ok = 1;
  auto retrace = [&]() {
    plg_list_free(&ts->gaps);
    ts->gap_count = 0;
    if (!open_triangles_trace(&open, &ts->gaps, &ts->gap_count, err, ctx)) return false;
    return true;
  };
  bool removed = false;  // the last floating() took triangles out of the mesh
  auto floating = [&]() {
    trilist_free(&ts->floating, ctx);
    ts->floating_count = 0;
    removed = false;
    if (!open_triangles_floating(&open, &ts->floating, &ts->floating_count, err, ctx)) return false;
    if (!had_floating && ts->floating) {
      removed = true;
      open.exact = 0;
      remove_unconnected_triangles(ts->floating, ctx);
      trilist_free(&ts->floating, ctx);
      ts->floating_count = 0;
    }
    return true;
  };
  if (mode == 0) {
    fp->stitch_gap_tolerance = b;
    ZipParams zp;
    zp.zip_distance = d;
    zp.gap_tolerance = fp->stitch_gap_tolerance;
    zp.direction_cos = fp->direction_cos_limit;
    zp.mark_stitched = repair_marks_added() ? 1 : 0;
    int32_t merged = 0;
    ok = gap_merge_pass(&zp, ts->gaps, err, ctx, &merged);
    if (merged != 0) open_triangles_free(&open, ctx);
    ok = ok && reconstruct(ctx, 1, 0, &open, err) && retrace();
  } else {
    ok = open_triangles_collect(&open, nullptr, ctx, err, 1);
  }
  // After a rebuild (the first one's weld included) that left no edge error,
  // duplicate or floating triangle, with no weld in the rebuilds to come, a
  // zip step that applied nothing leaves the mesh as that rebuild left it:
  // rebuilding and tracing again would give the same open set and borders,
  // so the borders are only made fresh for the zipper again.
  bool settled = false;
  auto settled_now = [&]() {
    const RepairRunState* rs = ctx->run_state;
    if (ts->regenerate != 0 || removed || ts->floating || ts->floating_count != 0 || !rs ||
        rs->edge_errors.count != 0 || rs->edge_error_tri_count != 0 || rs->removed_duplicates)
      return false;
    for (const TriCell* c = open.list; c; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (t && !t->nb[0] && !t->nb[1] && !t->nb[2]) return false;  // floating
    }
    return true;
  };
  if (mode == 0 && ok) settled = settled_now();
  for (int k = 0; ok; ++k) {
    bool last = false;
    if (b <= d * (1.0 + 1e-9)) {
      d = b;
      last = true;
    }
    fp->stitch_step = d;
    int32_t f = gap_point_total(ts->gaps), g = INT_MAX;
    while (ok && f != 0 && f < g) {
      if (tool_abort_poll() == 0) {
        ok = 0;
        break;
      }
      ZipParams zp;
      zp.zip_distance = fp->stitch_step;
      zp.gap_tolerance = fp->stitch_gap_tolerance;
      zp.direction_cos = fp->direction_cos_limit;
      zp.mark_stitched = repair_marks_added() ? 1 : 0;
      int32_t applied = 0;
      if (!gap_zip_pass(&zp, ts->gaps, err, ctx, &applied)) {
        ok = 0;
        break;
      }
      if (settled && applied == 0) {
        for (PolygonNode* n = ts->gaps; n; n = n->next)
          if (n->polygon) n->polygon->done = 0;
        ts->merge_switch = 1;  // as the rebuild without welding sets it
        g = f;
        continue;
      }
      plg_list_free(&ts->gaps);
      ts->gap_count = 0;
      if (!mesh_relink_open(ctx, ts->regenerate, &open, std::max(d, b), nullptr, err, &closed) ||
          !floating() || !retrace()) {
        ok = 0;
        break;
      }
      g = f;
      f = gap_point_total(ts->gaps);
      settled = settled_now();
    }
    if (!ok || last) break;
    d = std::pow(10.0, k + 1) * b / 100.0;
  }
  // Zipping may have joined pieces that ran different ways: only the links
  // the passes made can disagree.
  if (ok && (links_disagree(closed) || links_disagree(open.list))) {
    open.exact = 0;  // the flood may let go of links to removed triangles
    ok = mesh_orient_components(ctx, err);
  }
  if (ok) open_triangles_keep(ctx, &open);
  trilist_free(&closed, ctx);
  open_triangles_free(&open, ctx);
  if (mode == 1) opts.stitch_tolerance = saved_b;
  return ok;
}

// ---- Gap borders per error item ---------------------------------------------------------------

namespace {

struct ItemTrace {
  int32_t value = 0;
};

int item_start_filter(const TriRecord* rec, const MeshContext* ctx, void* data) {
  const auto* it = static_cast<const ItemTrace*>(data);
  const TopoTriangle* t = rec->topo;
  if (!t || t->shell != it->value || rec->stamp == ctx->visit_stamp) return 0;
  const int n = toptri_neighbour_count(t);
  return n >= 1 && n <= 2;
}

bool item_search_all = false;
bool index_borders_always = false;

// The cells linked in the order the traces start from: their triangles by
// ascending id (equal ids in the order given), so that a gap curve is traced
// from the same triangle, and so in the same direction and list place,
// whatever tree holds the mesh. Null when there are none.
TriCell* in_id_order(std::vector<TriCell>& cells) {
  const auto id = [](const TriCell& c) {
    return c.tri && c.tri->topo ? int64_t{c.tri->topo->id} : INT64_MAX;
  };
  std::stable_sort(cells.begin(), cells.end(),
                   [&](const TriCell& a, const TriCell& b) { return id(a) < id(b); });
  for (std::size_t k = 0; k + 1 < cells.size(); ++k) cells[k].next = &cells[k + 1];
  if (!cells.empty()) cells.back().next = nullptr;
  return cells.empty() ? nullptr : cells.data();
}

// The cells of the leaves a walk of the tree over box meets, in its order.
std::vector<TriCell> walked_cells(TreeNode* tree, const float* box, int dims) {
  std::vector<TriCell> cells;
  tree_walk_leaves(tree, box, dims, [&](TreeNode* n) {
    for (const TriCell* c = n->tris; c; c = c->next) cells.push_back(TriCell{c->tri, nullptr});
    return true;
  });
  return cells;
}

// The tree's leaves and their cells whose triangle has one or two links (the
// only ones that may start or continue a trace, the links unchanged while the
// items are traced), and how many cells the leaves hold.
struct TreeBorders : ChainBorders {
  std::size_t all_cells = 0;

  explicit TreeBorders(TreeNode* tree) : ChainBorders(tree_border_cells(tree, false)) {
    for (const uint32_t n : leaf_cells) all_cells += n;
  }
};

// The records of the items' shells that may start a trace (one or two
// links), by shell, in the order a walk over the whole tree meets them
// (leaves left before right, each leaf's cells in order), in runs of one
// leaf each: an item's walk, which meets the same cells in the same order in
// the leaves its box reaches, finds its starts only among these.
struct ShellStarts {
  struct Run {
    uint32_t leaf;
    uint32_t end;  // past its last record in recs
  };
  struct Shell {
    std::vector<TriRecord*> recs;
    std::vector<Run> runs;
  };
  std::unordered_map<int32_t, Shell> by_shell;
  // by_shell by number from `low` on when the numbers lie close enough
  // together; empty: look up by_shell.
  std::vector<Shell*> by_number;
  int32_t low = 0;
  std::unordered_map<const TreeNode*, uint32_t> leaf_number;
  std::vector<uint32_t> reached;  // per leaf, the last walk that reached it
  std::vector<TreeNode*> stack;
  std::vector<TriCell> cells;
  uint32_t walk = 0;

  Shell* find(int32_t shell) {
    if (by_number.empty()) {
      auto it = by_shell.find(shell);
      return it == by_shell.end() ? nullptr : &it->second;
    }
    const int64_t at = static_cast<int64_t>(shell) - low;
    return at >= 0 && at < static_cast<int64_t>(by_number.size())
               ? by_number[static_cast<std::size_t>(at)]
               : nullptr;
  }

  ShellStarts(const std::vector<int32_t>& shells, const TreeBorders& borders) {
    for (int32_t shell : shells) by_shell[shell];
    if (!by_shell.empty()) {
      int32_t lo = INT32_MAX, hi = INT32_MIN;
      for (const auto& [shell, list] : by_shell) {
        lo = std::min(lo, shell);
        hi = std::max(hi, shell);
      }
      const int64_t span = static_cast<int64_t>(hi) - lo + 1;
      if (span <= 4 * static_cast<int64_t>(by_shell.size()) + 65536) {
        low = lo;
        by_number.assign(static_cast<std::size_t>(span), nullptr);
        for (auto& [shell, list] : by_shell) by_number[static_cast<std::size_t>(shell - lo)] = &list;
      }
    }
    for (const ChainBorderCell& c : borders.cells) {
      Shell* sh = find(c.rec->topo->shell);
      if (!sh) continue;
      // Run ends are 32-bit.
      if (sh->recs.size() >= UINT32_MAX - 1) throw std::bad_alloc();
      sh->recs.push_back(c.rec);
      if (sh->runs.empty() || sh->runs.back().leaf != c.leaf) sh->runs.push_back(Run{c.leaf, 0});
      sh->runs.back().end = static_cast<uint32_t>(sh->recs.size());
    }
    const auto leaf_count = static_cast<uint32_t>(borders.leaves.size());
    leaf_number.reserve(leaf_count);
    for (uint32_t leaf = 0; leaf < leaf_count; ++leaf) leaf_number.emplace(borders.leaves[leaf], leaf);
    reached.assign(leaf_count, 0);
  }

  // The cells of shell's records in the leaves the box reaches, linked in
  // the order the traces start from (in_id_order); null when none.
  TriCell* starts(int32_t shell, const float* box, TreeNode* tree, int dims) {
    ++walk;
    tree_walk_leaves(tree, box, dims, stack, [&](TreeNode* n) {
      reached[leaf_number.at(n)] = walk;
      return true;
    });
    cells.clear();
    const Shell& sh = by_shell.at(shell);
    uint32_t from = 0;
    for (const Run& run : sh.runs) {
      if (reached[run.leaf] == walk)
        for (uint32_t k = from; k < run.end; ++k) cells.push_back(TriCell{sh.recs[k], nullptr});
      from = run.end;
    }
    return in_id_order(cells);
  }
};

}  // namespace

void item_gaps_search_every_item(bool every) { item_search_all = every; }
void item_gaps_index_borders_always(bool always) { index_borders_always = always; }

int meshmend_find_item_gaps(MeshContext* ctx, ErrorItemList* items, int* counter, int* err) {
  if (!ctx || !items) return 0;
  RepairTopologyState* ts = repair_topology(ctx);
  ItemTrace trace;
  ChainHooks hooks{};
  hooks.start_filter = item_start_filter;
  // Corners on a chain by the built-in rule: the searches may skip the
  // others.
  hooks.data = &trace;
  meshmend_message(10, "gap(s) in the triangle mesh, searching ....");
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  try {
    // Shells with a triangle that may start a trace (one or two neighbours);
    // the others' searches find nothing.
    std::unordered_set<int32_t> may_start;
    // With the tree's border cells read at once, their shells are those.
    std::unique_ptr<TreeBorders> borders;
    if (ctx->tree && !chain_searching_as_before()) {
      borders = std::make_unique<TreeBorders>(ctx->tree);
      int32_t last = 0;
      for (const ChainBorderCell& c : borders->cells) {
        const int32_t shell = c.rec->topo->shell;
        if (&c == borders->cells.data() || shell != last) may_start.insert(shell);
        last = shell;
      }
    } else {
      std::vector<std::vector<int32_t>> found(kWalkRuns);
      tree_walk_records_runs<int32_t>(
          ctx->tree, ctx,
          [](const TriRecord* r, int32_t* shell) {
            const int n = toptri_neighbour_count(r->topo);
            *shell = r->topo->shell;
            return n >= 1 && n <= 2;
          },
          [&found](std::size_t k, const TriRecord*, int32_t shell) {
            if (found[k].empty() || found[k].back() != shell) found[k].push_back(shell);
          });
      for (const std::vector<int32_t>& run : found) may_start.insert(run.begin(), run.end());
    }
    ++ctx->visit_stamp;
    const auto traced_item = [&](const ShellRecord& item) {
      return item_search_all || may_start.count(item.number) != 0;
    };
    std::vector<int32_t> traced_shells;
    for (int32_t i = 0; i < items->count; ++i)
      if (traced_item(items->records[i])) traced_shells.push_back(items->records[i].number);
    // The items' walks share the big leaves' corner indexes, or the index of
    // the tree's border corners.
    ChainIndexScope indexes;
    std::unique_ptr<ShellStarts> starts;
    if (borders && !traced_shells.empty()) {
      starts = std::make_unique<ShellStarts>(traced_shells, *borders);
      // An index of a few of the cells: with many, the traces read the
      // leaves (their own indexes) as before, in less room.
      if (index_borders_always || borders->cells.size() <= borders->all_cells / 8)
        chain_scope_take_border_cells(ctx->tree, borders->cells);
    }
    borders.reset();
    for (int32_t i = 0; i < items->count; ++i) {
      ShellRecord& item = items->records[i];
      if (!traced_item(item)) {
        if (topo_poll_stop()) return 0;
        continue;
      }
      trace.value = item.number;
      int n = 0;
      std::vector<TriCell> walked;
      if (!starts) walked = walked_cells(ctx->tree, item.box, dims);
      TriCell* from = starts ? starts->starts(item.number, item.box, ctx->tree, dims)
                             : in_id_order(walked);
      const int traced = trace_leaf(from, &item.gaps, &n, err, &hooks, ctx);
      if (!traced || !plg_list_split_touching(&item.gaps, &n, err)) return 0;
      const int found = plg_list_count(item.gaps);
      if (ts) ts->item_gap_count += found;
      if (counter) *counter += found;
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

// ---- Refinement -------------------------------------------------------------------------------

int meshmend_refine(ErrorItemList*, int* changed, int* err, MeshContext* ctx) {
  if (changed) *changed = 0;
  if (!ctx) return 0;
  const RepairOptions& opts = repair_options();
  RepairTopologyState* ts = repair_topology(ctx);
  int32_t collected = 0;
  const double tol = opts.refine_tolerance;
  const int ok = mesh_refine_triangles(&collected, tol < kFloatEpsilon ? nullptr : &tol,
                                       opts.refine_mode, ts ? ts->gaps : nullptr, err, ctx);
  if (changed) *changed = collected;
  return ok;
}

int meshmend_retopologise(int* err, MeshContext* ctx) {
  if (!ctx || !ctx->tree) return 0;
  RepairTopologyState* ts = repair_topology(ctx);
  RepairRunState* rs = ctx->run_state;
  if (ts) ts->merge_switch = 0;
  const int32_t saved_skip = rs ? rs->skip_vertex_merge : 0;
  if (rs) rs->skip_vertex_merge = 0;
  const float tol = merge_tolerance();
  int ok = topo_prepare_vertices(ctx->tree, tol > 0.0f ? &tol : nullptr, rs, err, ctx);
  if (rs) rs->skip_vertex_merge = saved_skip;
  if (ok) {
    TopologyState& state = topology_state();
    const int saved_mode = state.matching_mode;
    state.matching_mode = 2;
    ok = topo_match_edges(ctx->tree, 0, rs, err, ctx);
    state.matching_mode = saved_mode == 2 ? 0 : saved_mode;
  }
  if (!ok) return 0;
  int32_t three = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    three += t->nb[0] && t->nb[1] && t->nb[2];
    return true;
  });
  store_three_neighbour_count(ctx, three);
  if (ts) {
    ts->edge_error_tris = rs ? rs->edge_error_tri_count : 0;
    ts->rebuilt_switches[0] = ts->rebuilt_switches[1] = 1;
  }
  return meshmend_number_shells(err, ctx);
}

// ---- Intersection cutting ---------------------------------------------------------------------

namespace {

int cut_item_filter(TopoTriangle* t, RepairRunState* rs) {
  return t && t->group == rs->trace_tri_data ? 1 : 0;
}

// Grows the boxes of the listed triangles whose corners left them and adds
// them to the leaves the boxes now reach.
int update_moved(const TriCell* list, MeshContext* ctx) {
  const float w = 1.415f * point_tolerance;
  for (const TriCell* c = list; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || !r->topo || !has_corners(r->topo)) continue;
    float b[6];
    toptri_box(r->topo, b);
    bool inside = true;
    for (int k = 0; k < 3; ++k)
      inside = inside && b[k] >= r->box[k] && b[k + 3] <= r->box[k + 3];
    if (inside) continue;
    for (int k = 0; k < 3; ++k) {
      r->box[k] = std::min(r->box[k], b[k] - w);
      r->box[k + 3] = std::max(r->box[k + 3], b[k + 3] + w);
    }
    if (!tree_add_triangle_unique(ctx->tree, r, ctx)) return 0;
  }
  return 1;
}

}  // namespace

int cut_pair_accept(int32_t, int32_t, TopoTriangle* a, TopoTriangle* b, RepairRunState* rs) {
  if (!a || !b || a == b || !rs) return 0;
  const int32_t item = rs->trace_pair_data;
  if (a->group != item && b->group != item) return 0;
  for (int i = 0; i < 3; ++i)
    if (a->nb[i] == b || b->nb[i] == a) return 0;
  const double c = static_cast<double>(a->normal[0]) * b->normal[0] +
                   static_cast<double>(a->normal[1]) * b->normal[1] +
                   static_cast<double>(a->normal[2]) * b->normal[2];
  if (!(std::fabs(c) < 0.999999)) return 0;
  if (tripair_coplanar_overlap(a, b, error_min_size, 1, nullptr)) return 0;
  return 1;
}

int meshmend_fix_intersections(ErrorItemList* items, IntersectionSet* cuts, int* err,
                               MeshContext* ctx) {
  if (!ctx || !ctx->tree || !items || !cuts) return 0;
  RepairRunState* rs = ctx->run_state;
  RepairTopologyState* ts = repair_topology(ctx);
  if (!rs) return 0;
  tree_clear_marks(ctx->tree);
  // Every item's triangles, by item number; the item number becomes their
  // group, which the cut pieces inherit.
  std::vector<TriCell*> lists(static_cast<std::size_t>(items->count), nullptr);
  std::vector<int32_t> index_of;
  for (int32_t i = 0; i < items->count; ++i) {
    const int32_t v = items->records[i].number;
    if (v < 0) continue;
    if (static_cast<std::size_t>(v) >= index_of.size()) index_of.resize(v + 1, -1);
    index_of[v] = i;
  }
  bool ok = true;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    const int32_t s = t->shell;
    if (s < 0 || static_cast<std::size_t>(s) >= index_of.size() || index_of[s] < 0) return true;
    t->group = s;
    TriCell* cell = trilist_push(&lists[static_cast<std::size_t>(index_of[s])], 0, ctx);
    if (!cell) {
      ok = false;
      return false;
    }
    cell->tri = tri_addref(t->rec);
    return true;
  });
  auto free_lists = [&]() {
    for (TriCell*& l : lists) trilist_free(&l, ctx);
  };
  if (!ok) {
    free_lists();
    set_err(err);
    return 0;
  }
  for (int32_t i = 0; i < items->count && ok; ++i) {
    const int32_t v = items->records[i].number;
    rs->trace_tri_filter = cut_item_filter;
    rs->trace_tri_data = v;
    rs->trace_pair_filter = cut_pair_accept;
    rs->trace_pair_data = v;
    if (ts) ts->cut_item_value = v;
    ++ctx->visit_stamp;
    const int32_t pair[2] = {v, v};
    TriCell* list = lists[static_cast<std::size_t>(i)];
    ok = trace_intersections(list, pair, cuts, rs, err, ctx) && update_moved(list, ctx);
    rs->trace_tri_filter = nullptr;
    rs->trace_tri_data = 0;
    rs->trace_pair_filter = nullptr;
    rs->trace_pair_data = 0;
    if (ts) ts->cut_item_value = 0;
  }
  free_lists();
  if (!ok) return 0;
  if (!tool_progress(63)) return 0;
  if (!cut_triangles(cuts, nullptr, err, ctx)) return 0;
  if (!tool_progress(64)) return 0;
  for (int32_t i = 0; i < items->count; ++i) {
    const int32_t v = items->records[i].number;
    isect_remove_sources(cuts, v, ctx);
    int side_err = 0;
    if (!register_pieces(0, nullptr, 0, 2, v, cuts, 0, &side_err, ctx) ||
        !register_pieces(0, nullptr, 0, 1, v, cuts, 0, &side_err, ctx))
      return 1;
  }
  if (!tool_progress(65)) return 0;
  if (!meshmend_retopologise(err, ctx)) return 0;
  tree_clear_marks(ctx->tree);
  return 1;
}
