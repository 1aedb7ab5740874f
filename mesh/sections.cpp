#include "mesh/sections.h"

#include <cmath>
#include <limits>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

struct SliceState {
  int axis = 2;
  double position = 0.0;
  int with_normals = 0;
  TriCell* candidates = nullptr;  // start triangles of earlier planes (references)
  TriCell** cursor = nullptr;     // link to the next candidate to look at
  bool first_search = false;      // candidates are consulted until the first tree hit
  MeshContext* ctx = nullptr;     // context the candidates belong to
};
SliceState state;

constexpr double kBand = 1e-6;
constexpr double kNudge = 0.0001;

void drop_candidates() {
  if (state.candidates) trilist_free(&state.candidates, state.ctx);
  state.candidates = nullptr;
  state.cursor = &state.candidates;
}

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

double corner_value(const TopoTriangle* t, int k) {
  return vertex_point(t->v[k])[state.axis];
}

// At least one corner below the position and one at or above it.
bool straddles(const TopoTriangle* t) {
  if (!has_corners(t)) return false;
  bool below = false, above = false;
  for (int k = 0; k < 3; ++k) {
    double c = corner_value(t, k);
    if (c < state.position) below = true;
    if (c >= state.position) above = true;
  }
  return below && above;
}

// Moves corners within 1e-6 of the plane 0.0001 off it.
void nudge(TopoTriangle* t) {
  const double pos = state.position;
  for (int k = 0; k < 3; ++k) {
    float* p = vertex_point(t->v[k]);
    double c = p[state.axis];
    if (pos - kBand <= c && c < pos) {
      p[state.axis] = static_cast<float>(c - kNudge);
    } else if (pos <= c && c < pos + kBand) {
      float n = static_cast<float>(c + kNudge);
      // Large coordinates: step at least one float above the plane.
      while (!(n > pos) && std::isfinite(n))
        n = std::nextafter(n, std::numeric_limits<float>::infinity());
      p[state.axis] = n;
    }
  }
}

// 1 when edge k rises through the plane, 2 when it falls, else 0.
int32_t crossing_code(const TopoTriangle* t, int k) {
  double a = corner_value(t, k), b = corner_value(t, (k + 1) % 3);
  if (a < state.position && state.position < b) return 1;
  if (a > state.position && state.position > b) return 2;
  return 0;
}

void crossing_point(const TopoTriangle* t, int k, float* out) {
  const float* a = vertex_point(t->v[k]);
  const float* b = vertex_point(t->v[(k + 1) % 3]);
  const float* lo = a[state.axis] < b[state.axis] ? a : b;
  const float* hi = lo == a ? b : a;
  double d = static_cast<double>(hi[state.axis]) - lo[state.axis];
  double f = std::fabs(d) < kBand ? 0.0 : (state.position - lo[state.axis]) / d;
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(lo[i] + f * (static_cast<double>(hi[i]) - lo[i]));
  out[state.axis] = static_cast<float>(state.position);
}

// Normal carried by the point on edge k of t: that of the triangle beyond it.
const float* beyond_normal(const TopoTriangle* t, int k) {
  return t->nb[k] ? t->nb[k]->normal : t->normal;
}

int corner_code(int exit, int entry) {
  if (entry == (exit + 2) % 3) return 2;
  if (entry == (exit + 1) % 3) return 1;
  return 0;
}

bool unstamped(const TopoTriangle* w, MeshContext* ctx) {
  return w && w->rec && w->rec->stamp != ctx->visit_stamp;
}

bool strictly_monotone(const float* p0, const float* p1, const float* p2, int i, double tol) {
  double d1 = static_cast<double>(p1[i]) - p0[i];
  double d2 = static_cast<double>(p2[i]) - p1[i];
  return (d1 > tol && d2 > tol) || (d1 < -tol && d2 < -tol);
}

// Drops the middle of the three newest points (at the front when walking
// backwards) when they lie on a straight stretch of triangles whose normals
// agree in x and y; otherwise w's normal is remembered.
void thin(IntersectionPolygon* plg, TopoTriangle* w, bool forward, float* remembered) {
  if (plg->count < 3) return;
  const double tol = point_tolerance;
  const float* n = w->normal;
  if (!(std::fabs(n[0]) > tol || std::fabs(n[1]) > tol)) return;
  int32_t a = forward ? plg->count - 3 : 0;
  const float* p0 = plg->points[a].pos;
  const float* p1 = plg->points[a + 1].pos;
  const float* p2 = plg->points[a + 2].pos;
  bool same = std::fabs(static_cast<double>(remembered[0]) - n[0]) <= tol &&
              std::fabs(static_cast<double>(remembered[1]) - n[1]) <= tol;
  if (same && (strictly_monotone(p0, p1, p2, 0, tol) || strictly_monotone(p0, p1, p2, 1, tol))) {
    plg_remove_point(plg, a + 1, w->rec);
  } else {
    remembered[0] = n[0];
    remembered[1] = n[1];
    remembered[2] = n[2];
  }
}

// Walks from `from` across its edge `edge` while the triangles beyond are
// unstamped; appends (forward) or inserts at the front. Answers false when
// memory ran out; *last receives the last triangle walked.
bool walk(IntersectionPolygon* plg, TopoTriangle* start, TopoTriangle* from, int edge,
          bool forward, bool two_way, TopoTriangle* stop_at, TopoTriangle** last,
          MeshContext* ctx) {
  float remembered[3] = {start->normal[0], start->normal[1], start->normal[2]};
  TopoTriangle* prev = from;
  TopoTriangle* w = from->nb[edge];
  while (w && w != start && w != stop_at && unstamped(w, ctx) && has_corners(w)) {
    nudge(w);
    int entry = -1;
    for (int k = 0; k < 3; ++k)
      if (w->nb[k] == prev) {
        entry = k;
        break;
      }
    if (entry < 0) break;  // one-sided link
    int o1 = entry == 0 ? 1 : 0;
    int o2 = entry == 2 ? 1 : 2;
    int32_t codes[3] = {0, 0, 0};
    int exit = -1;
    if ((codes[o1] = crossing_code(w, o1)) != 0) {
      exit = o1;
    } else if ((codes[o2] = crossing_code(w, o2)) != 0) {
      exit = o2;
    }
    if (exit < 0) break;  // does not cross the plane after all
    float p[3];
    crossing_point(w, exit, p);
    const float* second = state.with_normals ? beyond_normal(w, exit) : nullptr;
    int32_t at = forward ? plg->count : 0;
    if (!plg_insert_point(plg, p, second, at, 1)) return false;
    codes[entry] = 1;
    if (plg->edges &&
        !plg_insert_edge(plg, codes, w->rec, corner_code(exit, entry), forward ? plg->edge_count : 0))
      return false;
    w->rec->stamp = ctx->visit_stamp;
    if (two_way) thin(plg, w, forward, remembered);
    *last = w;
    prev = w;
    w = w->nb[exit];
  }
  return true;
}

bool trace_contour(TriRecord* rec, PolygonNode** list, bool two_way, int* err, MeshContext* ctx) {
  TopoTriangle* t = rec->topo;
  IntersectionPolygon* plg = nullptr;
  if (!plg_list_new(&plg, list, state.axis, 0, err)) return false;
  weld_record_drop(ctx);  // corners by the plane are nudged off it
  nudge(t);
  int32_t codes[3] = {crossing_code(t, 0), crossing_code(t, 1), 0};
  if (!codes[0] || !codes[1]) codes[2] = crossing_code(t, 2);
  int edges[3];
  int n = 0;
  for (int k = 0; k < 3; ++k)
    if (codes[k]) edges[n++] = k;
  if (n == 0) return true;  // an empty polygon, removed afterwards
  for (int i = 0; i < n && i < 2; ++i) {
    float p[3];
    crossing_point(t, edges[i], p);
    const float* second = nullptr;
    if (state.with_normals) second = i == 0 ? t->normal : beyond_normal(t, edges[i]);
    if (!plg_add_point(plg, p, second, 1)) {
      if (err) *err = 1;
      return false;
    }
  }
  int exit = n >= 2 ? edges[1] : edges[0];
  int back = n >= 2 ? edges[0] : -1;
  if (n >= 2 && plg->edges) {
    int code = (edges[0] == 0 && edges[1] == 2) ? 1 : 2;
    if (!plg_add_edge(plg, codes, rec, code)) {
      if (err) *err = 1;
      return false;
    }
  }
  TopoTriangle* last = t;
  if (!walk(plg, t, t, exit, true, two_way, nullptr, &last, ctx)) {
    if (err) *err = 1;
    return false;
  }
  if (two_way && back >= 0) {
    TopoTriangle* dummy = t;
    if (!walk(plg, t, t, back, false, true, last == t ? nullptr : last, &dummy, ctx)) {
      if (err) *err = 1;
      return false;
    }
  }
  if (state.with_normals && plg->count >= 2 &&
      points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, 3)) {
    const float* s = plg->points[0].second;
    if (s && !plg_point_set_second(&plg->points[plg->count - 1], s)) {
      if (err) *err = 1;
      return false;
    }
  }
  return true;
}

void clear_done(TreeNode* n) {
  for (; n; n = n->right) {
    n->done = 0;
    clear_done(n->left);
  }
}

bool holds_position(const TreeNode* n) {
  return n->box[state.axis] <= state.position && state.position <= n->box[state.axis + 3];
}

TriRecord* search_tree(TreeNode* n, MeshContext* ctx) {
  if (!n || n->done || !holds_position(n)) return nullptr;
  if (n->left || n->right) {
    if (TriRecord* r = search_tree(n->left, ctx)) return r;
    if (TriRecord* r = search_tree(n->right, ctx)) return r;
  } else {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || r->stamp == ctx->visit_stamp) continue;
      r->stamp = ctx->visit_stamp;
      if (straddles(r->topo)) return r;
    }
  }
  n->done = 1;
  return nullptr;
}

// Next straddling triangle of the plane, stamped; null when none is left.
// *failed is set when the candidate list could not take a found triangle.
TriRecord* find_crossing(bool* failed, MeshContext* ctx) {
  if (state.first_search) {
    while (*state.cursor) {
      TriCell* c = *state.cursor;
      TriRecord* r = c->tri;
      if (r && r->stamp == ctx->visit_stamp) {
        state.cursor = &c->next;
        continue;
      }
      if (r) r->stamp = ctx->visit_stamp;
      if (r && straddles(r->topo)) {
        state.cursor = &c->next;
        return r;
      }
      *state.cursor = c->next;
      tricell_free(c, ctx);
    }
  }
  TriRecord* r = search_tree(ctx->tree, ctx);
  if (!r) return nullptr;
  TriCell* cell = trilist_push(&state.candidates, 0, ctx);
  if (!cell) {
    *failed = true;
    return nullptr;
  }
  cell->tri = tri_addref(r);
  state.first_search = false;
  return r;
}

// All points within the point tolerance of one another (per coordinate).
bool degenerate(const IntersectionPolygon* plg) {
  if (plg->count == 0) return true;
  float box[6];
  box_init_empty(box);
  for (int32_t i = 0; i < plg->count; ++i) box_add_point(box, plg->points[i].pos);
  for (int i = 0; i < 3; ++i)
    if (!(static_cast<double>(box[i + 3]) - box[i] <= point_tolerance)) return false;
  return true;
}

void drop_leaf_cells_below(TreeNode* n, MeshContext* ctx, bool* emptied) {
  if (!n || n->box[state.axis] > state.position) return;
  if (n->left || n->right) {
    drop_leaf_cells_below(n->left, ctx, emptied);
    drop_leaf_cells_below(n->right, ctx, emptied);
    return;
  }
  for (TriCell** p = &n->tris; *p;) {
    TriCell* c = *p;
    TriRecord* r = c->tri;
    if (r && static_cast<double>(r->box[state.axis + 3]) < state.position) {
      if (r->stamp != ctx->visit_stamp) {
        r->stamp = ctx->visit_stamp;
        if (ctx->tri_count > 0) --ctx->tri_count;
      }
      *p = c->next;
      --n->count;
      if (ctx->leaf_cells > 0) --ctx->leaf_cells;
      tricell_free(c, ctx);
    } else {
      p = &c->next;
    }
  }
  if (n->count == 0) *emptied = true;
}

void free_empty_subtree(TreeNode* n, MeshContext* ctx) {
  if (!n) return;
  free_empty_subtree(n->left, ctx);
  free_empty_subtree(n->right, ctx);
  trilist_free(&n->tris, ctx);
  mesh_pool_free(POOL_NODE, n);
}

// Bottom-up: answers whether n is an empty leaf afterwards.
bool collapse(TreeNode* n, MeshContext* ctx) {
  if (!n) return true;
  if (!n->left && !n->right) return n->count == 0;
  bool l = collapse(n->left, ctx);
  bool r = collapse(n->right, ctx);
  if (!l || !r) return false;
  free_empty_subtree(n->left, ctx);
  free_empty_subtree(n->right, ctx);
  n->left = n->right = nullptr;
  n->count = 0;
  return true;
}

}  // namespace

int slice_mesh_at_plane(const SlicePlane* plane, PolygonNode** list, int two_way, int* err,
                        MeshContext* ctx) {
  if (!plane || plane->axis < 0 || plane->axis > 2) return 1;
  if (state.ctx != ctx) {
    drop_candidates();
    state.ctx = ctx;
  }
  state.axis = plane->axis;
  state.position = plane->position;
  state.with_normals = plane->with_normals;
  clear_done(ctx->tree);
  state.first_search = true;
  state.cursor = &state.candidates;
  ++ctx->visit_stamp;
  if (!std::isfinite(state.position)) return 1;

  for (;;) {
    bool failed = false;
    TriRecord* r = find_crossing(&failed, ctx);
    if (failed) {
      if (err) *err = 1;
      return 0;
    }
    if (!r) break;
    if (!trace_contour(r, list, two_way != 0, err, ctx)) {
      if (err) *err = 1;
      return 0;
    }
  }

  for (PolygonNode* n = *list; n;) {
    PolygonNode* next = n->next;
    if (!n->polygon || degenerate(n->polygon)) plg_list_unlink(n, list);
    n = next;
  }
  if (!two_way && !plg_list_join(list, 1)) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

void slice_drop_below(MeshContext* ctx) {
  if (state.ctx == ctx || !state.ctx) drop_candidates();
  state.first_search = false;
  if (!ctx || !ctx->tree) return;
  weld_record_drop(ctx);
  ++ctx->visit_stamp;
  bool emptied = false;
  drop_leaf_cells_below(ctx->tree, ctx, &emptied);
  if (emptied) collapse(ctx->tree, ctx);
}

void slice_state_reset() {
  drop_candidates();
  state = SliceState{};
  state.cursor = &state.candidates;
}
