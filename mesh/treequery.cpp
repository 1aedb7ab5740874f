#include "mesh/treequery.h"

#include <atomic>

#include <oneapi/tbb/parallel_invoke.h>

#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

// Walks every leaf under node that in_scope accepts (left before right);
// visit(record) answers false to end the walk with failure.
template <class Scope, class Visit>
bool walk(TreeNode* node, const Scope& in_scope, const Visit& visit) {
  if (!node || !in_scope(node)) return true;
  if (node->left) return walk(node->left, in_scope, visit) && walk(node->right, in_scope, visit);
  for (TriCell* c = node->tris; c; c = c->next)
    if (c->tri && !visit(c->tri)) return false;
  return true;
}

auto whole() {
  return [](const TreeNode*) { return true; };
}
auto in_box(const float* box) {
  return [box](const TreeNode* n) { return box_overlaps_inline(n->box, box, 3); };
}
auto at_point(const float* p) {
  return [p](const TreeNode* n) { return point_in_box(n->box, p, 3) != 0; };
}

// First sight of the record in this walk (stamps it).
bool take(TriRecord* r, MeshContext* ctx) {
  if (r->stamp == ctx->visit_stamp) return false;
  r->stamp = ctx->visit_stamp;
  return true;
}

bool push(TriRecord* r, TriCell** list, int* count, MeshContext* ctx) {
  TriCell* c = trilist_push(list, 0, ctx);
  if (!c) return false;
  c->tri = tri_addref(r);
  if (count) ++*count;
  return true;
}

int result(bool ok, int* err) {
  if (ok) return 1;
  if (err) *err = 1;
  return 0;
}

// Whole walk, stamp: pushes the triangles that select accepts.
template <class Select>
int collect(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx,
            const Select& select) {
  return result(walk(node, whole(),
                     [&](TriRecord* r) {
                       if (!take(r, ctx) || !r->topo || !select(r)) return true;
                       return push(r, list, count, ctx);
                     }),
                err);
}

// Whole walk, stamp and mark.
template <class Select>
int collect_marked(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx,
                   const Select& select) {
  return result(walk(node, whole(),
                     [&](TriRecord* r) {
                       if (!take(r, ctx)) return true;
                       TopoTriangle* t = r->topo;
                       if (!t || t->mark != 0 || !select(t)) return true;
                       t->mark = 1;
                       return push(r, list, count, ctx);
                     }),
                err);
}

// Whole walk, stamp: applies f to every triangle once.
template <class F>
void each_stamped(TreeNode* node, MeshContext* ctx, const F& f) {
  walk(node, whole(), [&](TriRecord* r) {
    if (take(r, ctx) && r->topo) f(r->topo);
    return true;
  });
}

// Whole walk, no stamp: f on every cell's triangle (a triangle in several
// leaves is seen several times).
template <class F>
void each_cell(TreeNode* node, const F& f) {
  walk(node, whole(), [&](TriRecord* r) {
    if (r->topo) f(r->topo);
    return true;
  });
}

// The same with the subtrees near the root on all cores: f must only store
// what does not depend on the order, atomically where a triangle held by
// several leaves could be seen twice at once.
template <class F>
void each_cell_parallel(TreeNode* node, const F& f, int depth = 0) {
  if (!node) return;
  if (node->left && depth < 10) {
    tbb::parallel_invoke([&] { each_cell_parallel(node->left, f, depth + 1); },
                         [&] { each_cell_parallel(node->right, f, depth + 1); });
    return;
  }
  each_cell(node, f);
}

// Pushes r once per corner of its triangle that is v.
bool push_vertex_user(TriRecord* r, const MeshVertex* v, TriCell** list, int* count,
                      MeshContext* ctx) {
  const TopoTriangle* t = r->topo;
  if (!t) return true;
  for (int i = 0; i < 3; ++i)
    if (t->v[i] == v && !push(r, list, count, ctx)) return false;
  return true;
}

TreeNode* first_leaf_at(TreeNode* node, const float* p) {
  if (!node || !point_in_box(node->box, p, 3)) return nullptr;
  if (!node->left) return node;
  TreeNode* l = first_leaf_at(node->left, p);
  return l ? l : first_leaf_at(node->right, p);
}

}  // namespace

// ---- Collecting walks -----------------------------------------------------------

int tree_collect_filtered_walk(TreeNode* node, TriCell** list, int* count, int* err,
                               MeshContext* ctx) {
  RepairRunState* rs = ctx->run_state;
  RunTriFilter filter = rs ? rs->filter : nullptr;
  return collect(node, list, count, err, ctx, [&](TriRecord* r) {
    if (!filter) return true;
    int f = filter(r, rs);
    return f == 0 || f == 1;
  });
}

int tree_collect_group(TreeNode* node, int32_t group, TriCell** list, int* count, int* err,
                       MeshContext* ctx) {
  return collect(node, list, count, err, ctx,
                 [group](TriRecord* r) { return r->topo->group == group; });
}

int tree_collect_vertex_users(TreeNode* node, const MeshVertex* v, TriCell** list, int* count,
                              int* err, MeshContext* ctx) {
  if (!v) return 1;
  const float* p = vertex_point(v);
  return result(walk(node, at_point(p),
                     [&](TriRecord* r) {
                       if (!take(r, ctx)) return true;
                       return push_vertex_user(r, v, list, count, ctx);
                     }),
                err);
}

int tree_collect_vertex_users_first_leaf(TreeNode* node, const MeshVertex* v, TriCell** list,
                                         int* count, int* err, MeshContext* ctx) {
  ++ctx->visit_stamp;
  if (!v) return 1;
  TreeNode* leaf = first_leaf_at(node, vertex_point(v));
  if (!leaf) return 1;
  for (TriCell* c = leaf->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || !take(r, ctx)) continue;
    if (!push_vertex_user(r, v, list, count, ctx)) return result(false, err);
  }
  return 1;
}

int tree_collect_near_point(TreeNode* node, const float* p, TriCell** list, int* count, int* err,
                            MeshContext* ctx) {
  if (!p) return 1;
  return result(walk(node, at_point(p),
                     [&](TriRecord* r) {
                       if (!take(r, ctx) || !r->topo) return true;
                       if (!toptri_corner_near_point(p, r->topo, nullptr)) return true;
                       return push(r, list, count, ctx);
                     }),
                err);
}

int tree_collect_error_kind(TreeNode* node, int kind, TriCell** list, int* count, int* err,
                            MeshContext* ctx) {
  return collect(node, list, count, err, ctx, [kind](TriRecord* r) {
    return toptri_shows_error(r->topo) && toptri_matches_kind(r->topo, kind);
  });
}

int tree_collect_error_filtered(TreeNode* node, TriCell** list, int* count, int* err,
                                MeshContext* ctx) {
  return collect_marked(node, list, count, err, ctx, [](const TopoTriangle* t) {
    return tri_matches_error_filter(t, 3, -1) != 0;
  });
}

int tree_collect_error_filtered_in_box(TreeNode* node, const float* box, TriCell** list,
                                       int* count, int* err, MeshContext* ctx) {
  auto visit = [&](TriRecord* r) {
    if (!take(r, ctx) || !r->topo || !tri_matches_error_filter(r->topo, 3, -1)) return true;
    return push(r, list, count, ctx);
  };
  bool ok = box ? walk(node, in_box(box), visit) : walk(node, whole(), visit);
  return result(ok, err);
}

int tree_collect_intersecting(TreeNode* node, TriCell** list, int* count, int* err,
                              MeshContext* ctx) {
  return collect_marked(node, list, count, err, ctx, [](const TopoTriangle* t) {
    return toptri_bit(t, TRI_BIT_INTERSECT) || toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL);
  });
}

#define TREE_COLLECT_BIT(n)                                                                  \
  int tree_collect_bit##n(TreeNode* node, TriCell** list, int* count, int* err,             \
                          MeshContext* ctx) {                                                \
    return collect_marked(node, list, count, err, ctx,                                       \
                          [](const TopoTriangle* t) { return toptri_bit(t, n); });          \
  }
TREE_COLLECT_BIT(15)
TREE_COLLECT_BIT(31)
TREE_COLLECT_BIT(27)
TREE_COLLECT_BIT(19)
TREE_COLLECT_BIT(6)
TREE_COLLECT_BIT(5)
#undef TREE_COLLECT_BIT

// ---- Counting and measuring walks ------------------------------------------------

int tree_count_set(TreeNode* node, int32_t set, MeshContext* ctx) {
  int n = 0;
  each_stamped(node, ctx, [&](TopoTriangle* t) { n += toptri_set_id(t) == set; });
  return n;
}

void tree_box_of_set(TreeNode* node, int32_t set, float* box, MeshContext* ctx) {
  each_stamped(node, ctx, [&](TopoTriangle* t) {
    if (toptri_set_id(t) != set) return;
    for (MeshVertex* v : t->v)
      if (v) box_add_point(box, vertex_point(v));
  });
}

void tree_count_bit25(TreeNode* node, int* counter, MeshContext* ctx) {
  each_stamped(node, ctx,
               [&](TopoTriangle* t) { *counter += toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL); });
}

void tree_count_bit49(TreeNode* node, int* with, int* without, MeshContext* ctx) {
  each_stamped(node, ctx, [&](TopoTriangle* t) {
    if (toptri_bit(t, TRI_BIT_FLIP_PARITY))
      ++*with;
    else
      ++*without;
  });
}

void tree_sum_inverted_area(TreeNode* node, double* sum, int* count, MeshContext* ctx) {
  each_stamped(node, ctx, [&](TopoTriangle* t) {
    if (!toptri_bit(t, TRI_BIT_INVERTED_NORMAL)) return;
    *sum += toptri_area(t);
    ++*count;
  });
}

int tree_count_edge_users(TreeNode* node, const float* box, const MeshVertex* a,
                          const MeshVertex* b, int32_t shell, int32_t stamp_value,
                          MeshContext* ctx) {
  (void)ctx;
  if (!box || !a || !b) return 0;
  int n = 0;
  walk(node, in_box(box), [&](TriRecord* r) {
    TopoTriangle* t = r->topo;
    if (!t || t->mark >= stamp_value) return true;
    t->mark = stamp_value;
    if ((shell == -1 || t->shell == shell) && toptri_edge_of_vertices(a, b, t, nullptr)) ++n;
    return true;
  });
  return n;
}

int tree_count_edge_users_tol(TreeNode* node, const float* box, const float* a, const float* b,
                              int32_t shell, MeshContext* ctx) {
  if (!box || !a || !b) return 0;
  int n = 0;
  walk(node, in_box(box), [&](TriRecord* r) {
    TopoTriangle* t = r->topo;
    if (!take(r, ctx) || !t) return true;
    if ((shell == -1 || t->shell == shell) && toptri_find_edge(a, b, t, nullptr)) ++n;
    return true;
  });
  return n;
}

int toptri_in_tree(const TopoTriangle* t, MeshContext* ctx) {
  if (!t || !ctx || !ctx->tree || !t->v[0] || !t->v[1] || !t->v[2]) return 0;
  float box[6];
  toptri_box(t, box);
  box_widen(box, point_tolerance);
  bool found = false;
  walk(ctx->tree, in_box(box), [&](TriRecord* r) {
    found = r->topo == t;
    return !found;  // stop at the first hit
  });
  return found;
}

// ---- Changing walks ---------------------------------------------------------------

void tree_relabel_shell(TreeNode* node, const float* box, int32_t a, int32_t b, MeshContext* ctx) {
  if (!box) return;
  walk(node, in_box(box), [&](TriRecord* r) {
    if (take(r, ctx) && r->topo && r->topo->shell == a) r->topo->shell = b;
    return true;
  });
}

std::vector<TreeNode*> tree_leaves_in_order(TreeNode* node) {
  std::vector<TreeNode*> leaves;
  std::vector<TreeNode*> stack{node};
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
    } else {
      leaves.push_back(n);
    }
  }
  return leaves;
}

void tree_clear_vertex_marks(TreeNode* node, MeshContext* ctx) {
  ++ctx->visit_stamp;
  each_stamped(node, ctx, [](TopoTriangle* t) {
    for (MeshVertex* v : t->v)
      if (v) v->mark = 0;
  });
}

void tree_clear_cut_links(TreeNode* node) {
  each_cell(node, [](TopoTriangle* t) { toptri_detach_cuts(t); });
}

void tree_clear_marks(TreeNode* node) {
  each_cell_parallel(node, [](TopoTriangle* t) { std::atomic_ref<int32_t>(t->mark).store(0, std::memory_order_relaxed); });
}

void tree_clear_marks_ctx(MeshContext* ctx) {
  if (ctx) tree_clear_marks(ctx->tree);
}

void tree_clear_groups(TreeNode* node) {
  each_cell(node, [](TopoTriangle* t) { t->group = 0; });
}

namespace {

void clear_bits_stamped(TreeNode* node, MeshContext* ctx, int b0, int b1) {
  each_stamped(node, ctx, [=](TopoTriangle* t) {
    toptri_clear_bit(t, b0);
    if (b1 >= 0) toptri_clear_bit(t, b1);
  });
}

void clear_bits_list(TriCell* list, int b0, int b1) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    toptri_clear_bit(t, b0);
    toptri_clear_bit(t, b1);
  }
}

}  // namespace

void tree_clear_mark(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_GAP, -1);
}
void tree_clear_edge_errors(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_MULTI_EDGE, TRI_BIT_MULTI_EDGE_IN_SHELL);
}
void tree_clear_overlaps(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_OVERLAP, TRI_BIT_OVERLAP_IN_SHELL);
}
void tree_clear_intersections(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_INTERSECT, TRI_BIT_INTERSECT_IN_SHELL);
}
void tree_clear_duplicates(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL);
}
void tree_clear_bit6(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_ERROR_CODE_6, -1);
}
void tree_clear_bit5(TreeNode* node, MeshContext* ctx) {
  clear_bits_stamped(node, ctx, TRI_BIT_ERROR_CODE_5, -1);
}

void trilist_clear_intersections(TriCell* list) {
  clear_bits_list(list, TRI_BIT_INTERSECT, TRI_BIT_INTERSECT_IN_SHELL);
}
void trilist_clear_duplicates(TriCell* list) {
  clear_bits_list(list, TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL);
}

void trilist_clear_marks(TriCell* list) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) c->tri->topo->mark = 0;
}
