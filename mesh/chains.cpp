#include "mesh/chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <vector>

#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

constexpr int kChainBitA = TRI_BIT_GAP;         // status byte 3, bit 0x80
constexpr int kChainBitB = TRI_BIT_GAP_COUNTS;  // status byte 4, bit 0x01

int edge_linked(const ChainHooks* h, const TopoTriangle* t, int j) {
  if (h && h->edge_linked) return h->edge_linked(t, j, h->data);
  return t->nb[j] != nullptr;
}

int tri_admissible(const ChainHooks* h, const TopoTriangle* t) {
  if (h && h->tri_admissible) return h->tri_admissible(t, h->data);
  return 1;
}

int start_filter(const ChainHooks* h, const TriRecord* rec, const MeshContext* ctx) {
  if (h && h->start_filter) return h->start_filter(rec, ctx, h->data);
  if (rec->stamp == ctx->visit_stamp || !rec->topo) return 0;
  const int n = toptri_neighbour_count(rec->topo);
  return n == 1 || n == 2;
}

int corner_on_border(const ChainHooks* h, const TopoTriangle* t, int k) {
  if (h && h->corner_on_border) return h->corner_on_border(t, k, h->data);
  const bool a = t->nb[k] != nullptr, b = t->nb[(k + 2) % 3] != nullptr;
  return a != b;
}

int linked_count(const ChainHooks* h, const TopoTriangle* t) {
  if (h && h->linked_count) return h->linked_count(t, h->data);
  return toptri_neighbour_count(t);
}

void mark_chain_tri(TopoTriangle* t) {
  toptri_set_bit(t, kChainBitA);
  toptri_set_bit(t, kChainBitB);
}

const float* corner(const TopoTriangle* t, int k) { return vertex_point(t->v[k % 3]); }

bool set_texcoord(IntersectionPolygon* plg, int32_t index, const TopoTriangle* t, int k) {
  if (!toptri_tex(t)) return true;
  PolygonPoint& pt = plg->points[index];
  if (!pt.texcoord) {
    pt.texcoord = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
    if (!pt.texcoord) return false;
  }
  pt.texcoord->tag = toptri_tex(t)->texture;
  pt.texcoord->u = toptri_tex(t)->uv[2 * k];
  pt.texcoord->v = toptri_tex(t)->uv[2 * k + 1];
  return true;
}

// Adds corner k of rec's triangle at the end (at_start false) or the start of
// the chain, with an edge record for the segment it closes (none for the very
// first point).
bool add_corner(IntersectionPolygon* plg, TriRecord* rec, int k, bool at_start, bool with_edge) {
  static const int32_t zero[3] = {0, 0, 0};
  const TopoTriangle* t = rec->topo;
  k %= 3;
  const int32_t at = at_start ? 0 : plg->count;
  if (!plg_insert_point(plg, corner(t, k), nullptr, at, 1)) return false;
  if (with_edge && !plg_insert_edge(plg, zero, rec, 0, at_start ? 0 : plg->edge_count))
    return false;
  return set_texcoord(plg, at, t, k);
}

bool push_head(PolygonNode** list, IntersectionPolygon* plg) {
  auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
  if (!node) return false;
  node->polygon = plg;
  node->next = *list;
  *list = node;
  return true;
}

bool chain_closed(const IntersectionPolygon* plg, const MeshContext* ctx) {
  if (plg->count <= 2) return false;
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  return points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, dims) != 0;
}

int trace_add(TriRecord* rec, int direction, IntersectionPolygon* plg, int* err,
              const ChainHooks* hooks, MeshContext* ctx) {
  rec->stamp = ctx->visit_stamp;
  if (direction == 0) return add_first_points(rec, plg, err, hooks);
  if (!add_tr_edges_to_plg(rec, direction, plg, hooks)) {
    *err = 1;
    return 0;
  }
  return 1;
}

// Traces one chain from its start record.
int trace_one(TriRecord* rec, PolygonNode** list, int* counter, int* err, const ChainHooks* hooks,
              MeshContext* ctx) {
  rec->stamp = ctx->visit_stamp;
  IntersectionPolygon* plg = nullptr;
  if (!plg_new(&plg, 1)) {
    *err = 1;
    return 0;
  }
  if (!push_head(list, plg)) {
    plg_destroy(plg);
    *err = 1;
    return 0;
  }
  if (counter) ++*counter;
  if (!trace_add(rec, 0, plg, err, hooks, ctx)) {
    *err = 1;
    return 0;
  }
  mark_chain_tri(rec->topo);
  if (plg->count == 0) return 1;
  for (int direction = 1; direction <= 2; ++direction) {
    TriRecord* cur = rec;
    float box[6];
    plg_end_box(plg, direction, box);
    while (!chain_closed(plg, ctx)) {
      TriRecord* next = tree_find_next(ctx->tree, box, cur, direction, plg, hooks, ctx);
      if (!next) break;
      if (!trace_add(next, direction, plg, err, hooks, ctx)) return 0;
      mark_chain_tri(next->topo);
      cur = next;
      plg_end_box(plg, direction, box);
    }
    if (chain_closed(plg, ctx)) break;
  }
  return 1;
}

}  // namespace

int add_first_points(TriRecord* rec, IntersectionPolygon* plg, int* err, const ChainHooks* hooks) {
  const TopoTriangle* t = rec->topo;
  if (!t) return 1;
  const int n = linked_count(hooks, t);
  if (n == 0 || n == 3) {
    std::fprintf(stderr, n == 0 ? "add_first_points: ERROR, impossible condition\n"
                                : "add_first_points: ERROR, triangle has three neighbors\n");
    if (err) *err = 1;
    return 0;
  }
  int first = -1, count = 0;
  if (n == 1) {
    const int l0 = edge_linked(hooks, t, 0), l1 = edge_linked(hooks, t, 1),
              l2 = edge_linked(hooks, t, 2);
    int j = -1;
    if (!l0 && !l1)
      j = 2;
    else if (l0 && !l1 && !l2)
      j = 0;
    else if (l1 && !l0 && !l2)
      j = 1;
    if (j < 0) return 1;
    first = j + 1;
    count = 3;
  } else if (n == 2) {
    for (int j = 0; j < 3 && first < 0; ++j)
      if (!edge_linked(hooks, t, j)) first = j;
    if (first < 0) return 1;
    count = 2;
  } else {
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!add_corner(plg, rec, first + i, false, i > 0)) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}

int add_tr_edges_to_plg(TriRecord* rec, int direction, IntersectionPolygon* plg,
                        const ChainHooks* hooks) {
  const TopoTriangle* t = rec->topo;
  if (!t || plg->count == 0) return 1;
  const bool at_start = direction == 2;
  const float* q = plg->points[at_start ? 0 : plg->count - 1].pos;
  int k = -1;
  for (int c = 0; c < 3 && k < 0; ++c)
    if (points_equal_tol(corner(t, c), q, 3)) k = c;
  if (k < 0) return 1;
  auto add = [&](int c) { return add_corner(plg, rec, c, at_start, true); };
  if (edge_linked(hooks, t, k)) {
    if (edge_linked(hooks, t, (k + 2) % 3)) return 1;
    if (!add(k + 2)) return 0;
    if (!edge_linked(hooks, t, (k + 1) % 3) && !add(k + 1)) return 0;
    return 1;
  }
  if (!add(k + 1)) return 0;
  if (edge_linked(hooks, t, (k + 1) % 3)) return 1;
  if (!add(k + 2)) return 0;
  if (edge_linked(hooks, t, (k + 2) % 3)) return 1;
  std::fprintf(stderr, "add_tr_edges_to_plg: ERROR, self intersecting polygon\n");
  return add(k) ? 1 : 0;
}

void plg_end_box(const IntersectionPolygon* plg, int end, float* box) {
  const float* p = plg->points[end == 1 ? plg->count - 1 : 0].pos;
  const float d = point_tolerance;
  for (int a = 0; a < 3; ++a) {
    box[a] = p[a] - d;
    box[a + 3] = p[a] + d;
  }
}

TriRecord* tree_find_next(TreeNode* node, const float* box, const TriRecord* current,
                          int direction, const IntersectionPolygon* plg, const ChainHooks* hooks,
                          MeshContext* ctx) {
  if (!node || plg->count == 0) return nullptr;
  const float* q = plg->points[direction == 1 ? plg->count - 1 : 0].pos;
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  thread_local std::vector<TreeNode*> stack;
  TriRecord* found = nullptr;
  tree_walk_leaves(node, box, dims, stack, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo || r == current || r->stamp == ctx->visit_stamp) continue;
      if (!tri_admissible(hooks, r->topo)) continue;
      for (int k = 0; k < 3; ++k) {
        if (points_equal_tol(corner(r->topo, k), q, 3)) {
          if (!corner_on_border(hooks, r->topo, k)) break;
          found = r;
          return false;
        }
      }
    }
    return true;
  });
  return found;
}

int trace_leaf(TriCell* cells, PolygonNode** list, int* counter, int* err, const ChainHooks* hooks,
               MeshContext* ctx) {
  for (TriCell* c = cells; c; c = c->next) {
    if (topo_poll_stop()) return 0;
    TriRecord* rec = c->tri;
    if (!rec || !rec->topo || !start_filter(hooks, rec, ctx)) continue;
    if (!trace_one(rec, list, counter, err, hooks, ctx)) return 0;
  }
  return 1;
}

int tree_visit_intersections(TreeNode* node, const float* box, PolygonNode** list, int* counter,
                             int* err, const ChainHooks* hooks, MeshContext* ctx) {
  if (!node) return 1;
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  return tree_walk_leaves(node, box, dims, [&](TreeNode* n) {
           return trace_leaf(n->tris, list, counter, err, hooks, ctx) != 0;
         })
             ? 1
             : 0;
}

int tree_collect_isolated(TreeNode* node, TriCell** out, int* counter, int* err,
                          const ChainHooks* hooks, MeshContext* ctx) {
  if (!node) return 1;
  return tree_walk_leaves(node, nullptr, 3, [&](TreeNode* n) {
           for (TriCell* c = n->tris; c; c = c->next) {
             TriRecord* r = c->tri;
             // A record held by several leaves is taken once per pass.
             if (!r || !r->topo || r->stamp == ctx->visit_stamp) continue;
             if (topo_poll_stop()) return false;
             if (linked_count(hooks, r->topo) != 0) continue;
             TriCell* cell = trilist_push(out, 0, ctx);
             if (!cell) {
               if (err) *err = 1;
               return false;
             }
             cell->tri = tri_addref(r);
             if (counter) ++*counter;
             r->stamp = ctx->visit_stamp;
           }
           return true;
         })
             ? 1
             : 0;
}

int plg_append_span(const IntersectionPolygon* src, int32_t a, int32_t b, IntersectionPolygon* dst,
                    int with_edges) {
  static const int32_t zero[3] = {0, 0, 0};
  for (int32_t i = a; i <= b; ++i) {
    const PolygonPoint& p = src->points[i];
    const bool first = dst->count == 0;
    if (!plg_add_point(dst, p.pos, p.second, p.code)) return 0;
    if (p.texcoord) {
      auto* tc = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
      if (!tc) return 0;
      *tc = *p.texcoord;
      dst->points[dst->count - 1].texcoord = tc;
    }
    if (with_edges && !first && dst->edges) {
      const PolygonEdge* e = (src->edges && i - 1 >= 0 && i - 1 < src->edge_count)
                                 ? &src->edges[i - 1]
                                 : nullptr;
      if (!plg_add_edge(dst, e ? e->words : zero, e ? e->tri : nullptr, e ? e->code : 0))
        return 0;
    }
  }
  return 1;
}

namespace {

// First pair (i, j), i ascending then j, with 0 <= i <= n - 3, i + 2 <= j <=
// n - 2 and points i and j equal; false when none.
bool first_touch(const IntersectionPolygon* plg, int32_t* fi, int32_t* fj) {
  const int32_t n = plg->count;
  if (n < 4) return false;
  const PolygonPoint* pts = plg->points;
  if (n <= 64) {
    for (int32_t i = 0; i <= n - 3; ++i)
      for (int32_t j = i + 2; j <= n - 2; ++j)
        if (points_equal_tol(pts[i].pos, pts[j].pos, 3)) {
          *fi = i;
          *fj = j;
          return true;
        }
    return false;
  }
  // Points equal within the tolerance fall into the same or neighbouring
  // cells of a grid whose cells are twice the tolerance wide.
  const double cell = 2.0 * std::max(1e-30, double(point_tolerance));
  auto key_of = [cell](const float* p, int dx, int dy, int dz) {
    const auto q = [cell](float c, int d) {
      return static_cast<uint64_t>(static_cast<int64_t>(std::floor(double(c) / cell)) + d) &
             0x1FFFFFu;
    };
    return (q(p[0], dx) << 42) | (q(p[1], dy) << 21) | q(p[2], dz);
  };
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  grid.reserve(static_cast<std::size_t>(n));
  for (int32_t i = 0; i <= n - 2; ++i) grid[key_of(pts[i].pos, 0, 0, 0)].push_back(i);
  for (int32_t i = 0; i <= n - 3; ++i) {
    int32_t best = INT32_MAX;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = grid.find(key_of(pts[i].pos, dx, dy, dz));
          if (it == grid.end()) continue;
          for (int32_t j : it->second)
            if (j >= i + 2 && j < best && points_equal_tol(pts[i].pos, pts[j].pos, 3)) best = j;
        }
    if (best != INT32_MAX) {
      *fi = i;
      *fj = best;
      return true;
    }
  }
  return false;
}

}  // namespace

int plg_split_at_touch(const IntersectionPolygon* plg, int* split, IntersectionPolygon** first,
                       IntersectionPolygon** second, int* err) {
  *split = 0;
  *first = *second = nullptr;
  int32_t i = 0, j = 0;
  try {
    if (!first_touch(plg, &i, &j)) return 1;
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  const int edges = plg->edges != nullptr;
  IntersectionPolygon *a = nullptr, *b = nullptr;
  if (!plg_new(&a, 1) || !plg_new(&b, 1) || !plg_append_span(plg, 0, i, a, edges) ||
      !plg_append_span(plg, j + 1, plg->count - 1, a, edges) ||
      !plg_append_span(plg, i, j, b, edges)) {
    plg_destroy(a);
    plg_destroy(b);
    if (err) *err = 1;
    return 0;
  }
  a->kind = b->kind = plg->kind;
  a->class_value = b->class_value = plg->class_value;
  *first = a;
  *second = b;
  *split = 1;
  return 1;
}

int plg_list_split_touching(PolygonNode** list, int* counter, int* err) {
  // Every node is examined once; a split replaces the node's polygon by the
  // first piece (examined again) and puts the loop in a new node after it.
  for (PolygonNode* n = *list; n; n = n->next) {
    if (n->polygon) n->polygon->split_mark = 1;
  }
  for (PolygonNode* n = *list; n;) {
    if (topo_poll_stop()) return 0;
    IntersectionPolygon* p = n->polygon;
    if (!p || !p->split_mark) {
      n = n->next;
      continue;
    }
    int split = 0;
    IntersectionPolygon *a = nullptr, *b = nullptr;
    if (!plg_split_at_touch(p, &split, &a, &b, err)) return 0;
    if (!split) {
      p->split_mark = 0;
      n = n->next;
      continue;
    }
    auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
    if (!node) {
      plg_destroy(a);
      plg_destroy(b);
      if (err) *err = 1;
      return 0;
    }
    a->split_mark = b->split_mark = 1;
    plg_destroy(p);
    n->polygon = a;
    node->polygon = b;
    node->next = n->next;
    n->next = node;
    if (counter) ++*counter;
  }
  return 1;
}

int plg_triangle_outline(TriRecord* rec, IntersectionPolygon* plg) {
  if (!rec || !rec->topo) return 1;
  for (int k = 0; k <= 3; ++k)
    if (!add_corner(plg, rec, k, false, k > 0)) return 0;
  return 1;
}

int trace_single_triangle(TriRecord* rec, PolygonNode** list, int* counter, int* err) {
  IntersectionPolygon* plg = nullptr;
  if (!plg_new(&plg, 1)) {
    if (err) *err = 1;
    return 0;
  }
  if (!push_head(list, plg)) {
    plg_destroy(plg);
    if (err) *err = 1;
    return 0;
  }
  if (counter) ++*counter;
  if (!plg_triangle_outline(rec, plg)) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

int trace_gap_chains(PolygonNode** list, int* chains, int* err, const ChainHooks* hooks,
                     MeshContext* ctx) {
  int counter = 0;
  ++ctx->visit_stamp;
  int ok = tree_visit_intersections(ctx->tree, nullptr, list, &counter, err, hooks, ctx) &&
           plg_list_split_touching(list, &counter, err);
  if (chains) *chains = plg_list_count(*list);
  return ok;
}
