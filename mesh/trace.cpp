#include "mesh/trace.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "mesh/flat_hubs.h"
#include "mesh/leaf_index.h"
#include "mesh/mesh_context.h"
#include "mesh/orient.h"
#include "mesh/polygon.h"
#include "mesh/predicates.h"
#include "mesh/shells.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tricolour.h"
#include "mesh/triquery.h"
#include "mesh/tree_walk.h"
#include "mesh/tritri.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"

namespace {

constexpr double kNear = 1e-6;         // coincident points; a hit at an edge end
constexpr double kRoundingUlps = 8.0;  // float rounding allowed for coincident points
constexpr double kNudge = 1e-4;        // length of one nudge
constexpr int kMaxNudges = 10;         // per edge
constexpr double kParallelDot = 0.999999;
constexpr int kExaminedBit = TRI_BIT_EXAMINED;
constexpr int kSourceBit = TRI_BIT_OFFSET;
constexpr int kMarkA = TRI_BIT_INPUT_MARK_A;  // pieces of kind 1
constexpr int kMarkB = TRI_BIT_INPUT_MARK_B;  // pieces of kind 2
constexpr int kInheritedBits[] = {TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL,
                                  TRI_BIT_OVERLAP,   TRI_BIT_OVERLAP_IN_SHELL,
                                  TRI_BIT_INTERSECT, TRI_BIT_INTERSECT_IN_SHELL};
constexpr uint8_t kPassingMarkFlags = 0x04 | 0x10 | 0x20 | 0x40;
constexpr uint8_t kUnpassedMarkFlag = 0x40;

// Triangles marked examined (status bit 3) since the last clear.
struct TraceState {
  std::vector<TopoTriangle*> examined;
  // Vertex moves that stayed (pushes and nudges not undone); also counted,
  // meaninglessly, by the trial searches on copies of the candidate search.
  std::atomic<uint64_t> moves{0};
};
TraceState g_state;

// Vertices moved by a tracing (moves that stayed): the context keeps no
// record of a whole weld from before it.
class MovesDropWeldRecord {
 public:
  explicit MovesDropWeldRecord(MeshContext* ctx) : ctx_(ctx) {}
  ~MovesDropWeldRecord() {
    if (g_state.moves.load(std::memory_order_relaxed) != before_) weld_record_drop(ctx_);
  }
  MovesDropWeldRecord(const MovesDropWeldRecord&) = delete;
  MovesDropWeldRecord& operator=(const MovesDropWeldRecord&) = delete;

 private:
  MeshContext* ctx_;
  uint64_t before_ = g_state.moves.load(std::memory_order_relaxed);
};

void set_err(int* err) {
  if (err) *err = 1;
}

inline bool whole(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

inline float* P(MeshVertex* v) { return vertex_point(v); }
inline const float* P(const MeshVertex* v) { return vertex_point(v); }

inline double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// A usable plane: not flagged degenerate and a nonzero normal.
inline bool has_normal(const TopoTriangle* t) {
  return whole(t) && !toptri_bit(t, TRI_BIT_DEGENERATE) &&
         (t->normal[0] != 0.0f || t->normal[1] != 0.0f || t->normal[2] != 0.0f);
}

// Distance under which two points are one point computed twice: 1e-6, or the
// rounding of float coordinates of their size (eight units in the last place).
inline double coincidence_eps(const float* a, const float* b) {
  double m = 0.0;
  for (int i = 0; i < 3; ++i)
    m = std::max(m, std::max(std::fabs(double(a[i])), std::fabs(double(b[i]))));
  return std::max(kNear, kRoundingUlps * double(std::numeric_limits<float>::epsilon()) * m);
}

inline bool near_points(const float* a, const float* b) {
  const double eps = coincidence_eps(a, b);
  const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
  return dx * dx + dy * dy + dz * dz <= eps * eps;
}

inline void copy3(const float* from, float* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// Strict lexicographic order of points (x, then y, then z).
inline bool lex_less(const float* a, const float* b) {
  if (a[0] != b[0]) return a[0] < b[0];
  if (a[1] != b[1]) return a[1] < b[1];
  return a[2] < b[2];
}

bool mark_examined(TopoTriangle* t) {
  if (toptri_bit(t, kExaminedBit)) return true;
  try {
    g_state.examined.push_back(t);
  } catch (const std::bad_alloc&) {
    return false;
  }
  toptri_set_bit(t, kExaminedBit);
  return true;
}

// Clears the examined marks when a traced triangle is done, however it ends.
struct ExaminedScope {
  ~ExaminedScope() { isect_clear_examined(); }
};

// Releases a step's references when it goes out of scope.
struct StepScope {
  IntersectionStep* step;
  ~StepScope() { isect_step_release(step); }
};

// Moves v by kNudge along the unit normal n (a shorter n does not move it).
void nudge(MeshVertex* v, const float* n) {
  const double l = std::sqrt(dot3(n, n));
  if (!(l > kNudge)) return;
  float* p = P(v);
  const double f = kNudge / l;
  for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(p[i] + f * n[i]);
  g_state.moves.fetch_add(1, std::memory_order_relaxed);
}

// Whether the foot of p on f's plane lies in f or within tol of its boundary.
bool foot_on_triangle(const float* p, const TopoTriangle* f, double tol) {
  double c[3][3];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) c[k][i] = P(f->v[k])[i];
  // The corners' own orientation decides the inside.
  const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
  const double w[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(nl > 0.0)) return true;
  for (int m = 0; m < 3; ++m) {
    const double* a = c[m];
    const double* b = c[(m + 1) % 3];
    const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double q[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    // (e x q) . n is |e| |n| times p's signed distance inside edge m.
    const double side = (e[1] * q[2] - e[2] * q[1]) * n[0] + (e[2] * q[0] - e[0] * q[2]) * n[1] +
                        (e[0] * q[1] - e[1] * q[0]) * n[2];
    const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (side < -tol * el * nl) return false;
  }
  return true;
}

// Every corner of e within point_tolerance of f's plane, where f could meet it,
// moves by twice the tolerance along f's normal.
void push_off_plane(TopoTriangle* e, const TopoTriangle* f) {
  const double tol = point_tolerance;
  const float* o = P(f->v[0]);
  const float* n = f->normal;
  for (int k = 0; k < 3; ++k) {
    float* p = P(e->v[k]);
    const double d =
        (double(p[0]) - o[0]) * n[0] + (double(p[1]) - o[1]) * n[1] + (double(p[2]) - o[2]) * n[2];
    if (!(std::fabs(d) <= tol) || !foot_on_triangle(p, f, tol)) continue;
    for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(p[i] + 2.0 * tol * n[i]);
    g_state.moves.fetch_add(1, std::memory_order_relaxed);
  }
}

struct EdgeHit {
  int cls = HIT_NONE;
  int f_edge = -1;  // f's edge of a boundary hit
  float x[3] = {0, 0, 0};
  double s = 0.0;  // parameter along e's edge c, from corner c to corner c + 1
};

// Edge c of e against triangle f. The edge is always passed with its ends in
// one fixed order, so both triangles of an edge get the same crossing point.
// With relax, a crossing of f's plane outside f but within rounding of f's
// boundary counts as on it (nearest edge).
bool edge_hit(const TopoTriangle* e, int c, const TopoTriangle* f, bool relax, EdgeHit* h,
              int* err) {
  const float* a = P(e->v[c]);
  const float* b = P(e->v[(c + 1) % 3]);
  const bool swap = lex_less(b, a);
  const float* q = swap ? b : a;
  const float* r = swap ? a : b;
  float pts[9];
  for (int k = 0; k < 3; ++k) copy3(P(f->v[k]), pts + 3 * k);
  float box[6];
  toptri_box(f, box);
  double t = -1.0;
  int merr = 0, edge = -1, cls = HIT_NONE;
  if (!segment_polygon_hit(pts, 3, f->normal, box, q, r, h->x, &merr, &edge, &cls, &t)) {
    set_err(err);
    return false;
  }
  if (relax && cls == HIT_NONE && t >= 0.0 && t <= 1.0) {
    double best = 0.0;
    int best_edge = -1;
    for (int m = 0; m < 3; ++m) {
      const float* fa = P(f->v[m]);
      const float* fb = P(f->v[(m + 1) % 3]);
      const double d = point_segment_distance(fa, fb, h->x);
      if (d <= coincidence_eps(fa, h->x) && (best_edge < 0 || d < best)) {
        best = d;
        best_edge = m;
      }
    }
    if (best_edge >= 0) {
      cls = HIT_ON_BOUNDARY;
      edge = best_edge;
    }
  }
  h->cls = cls;
  h->f_edge = edge;
  h->s = swap ? 1.0 - t : t;
  if (cls == HIT_ON_BOUNDARY && (edge < 0 || edge > 2)) h->cls = HIT_INSIDE;
  return true;
}

// (u, v) data of end q: e's along its edge c, f's at the hit point.
void record_uv(IntersectionStep* st, int q, int ei, const TopoTriangle* e, int c, double s,
               const TopoTriangle* f, const float* x) {
  const int fi = 1 - ei;
  float uv[2] = {0, 0};
  if (toptri_uv_on_edge(e, c, s, uv)) {
    st->uv_id[q][ei] = toptri_tex(e)->texture;
    st->uv[q][ei][0] = uv[0];
    st->uv[q][ei][1] = uv[1];
  } else {
    st->uv_id[q][ei] = -1;
  }
  if (toptri_tex(f) && toptri_tex(f)->texture != -1) {
    toptri_uv_at_point(f, x, uv);
    st->uv_id[q][fi] = toptri_tex(f)->texture;
    st->uv[q][fi][0] = uv[0];
    st->uv[q][fi][1] = uv[1];
  } else {
    st->uv_id[q][fi] = -1;
  }
}

// (u, v) of triangle ti at its corner k for end q.
void record_corner_uv(IntersectionStep* st, int q, int ti, int k) {
  const TopoTriangle* t = st->tri[ti];
  float uv[2] = {0, 0};
  if (toptri_uv_on_edge(t, k, 0.0, uv)) {
    st->uv_id[q][ti] = toptri_tex(t)->texture;
    st->uv[q][ti][0] = uv[0];
    st->uv[q][ti][1] = uv[1];
  } else {
    st->uv_id[q][ti] = -1;
  }
}

// Edges of e (triangle ei of the step) that the segment search leaves out:
// those holding the known start, and those holding an end already found.
bool skip_edge(const IntersectionStep* st, int ei, int c, int start_q, int q) {
  if (start_q == 1) {
    const int code = st->edge[ei][0];
    if (code == c) return true;
    if (code >= 3 && code <= 5 && c != (code - 3 + 1) % 3) return true;
  }
  for (int e = start_q; e < q; ++e)
    if (st->edge[ei][e] == c) return true;
  return false;
}

// The vertex of edge (a, b) that x coincides with (near_points), or null.
MeshVertex* end_near(const float* x, MeshVertex* a, MeshVertex* b) {
  if (near_points(x, P(a))) return a;
  if (near_points(x, P(b))) return b;
  return nullptr;
}

// Closed in the tracer's sense: two or more points, first and last both inside
// T0 or both not, and coinciding (near_points).
bool trace_closed(const IntersectionPolygon* plg) {
  if (!plg || plg->count < 2) return false;
  const PolygonPoint& a = plg->points[0];
  const PolygonPoint& b = plg->points[plg->count - 1];
  if ((a.code == -1) != (b.code == -1)) return false;
  return near_points(a.pos, b.pos);
}

// Inserts end `end` of the step at index: T1's normal as second vector, T0's
// edge code as value and T0's (u, v) when recorded.
bool add_end(IntersectionPolygon* plg, const IntersectionStep* st, int end, int32_t index) {
  if (!plg_insert_point(plg, st->point[end], st->tri[1]->normal, index, st->edge[0][end]))
    return false;
  if (st->uv_id[end][0] == -1) return true;
  auto* tc = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
  if (!tc) return false;
  tc->tag = st->uv_id[end][0];
  tc->u = st->uv[end][0][0];
  tc->v = st->uv[end][0][1];
  plg->points[index].texcoord = tc;
  return true;
}

// A vertex (one reference) for each end that has none.
bool make_vertices(IntersectionStep* st) {
  for (int e = 0; e < 2; ++e) {
    if (st->vertex[e]) continue;
    MeshVertex* v = nullptr;
    if (!vertex_new_at(&v, st->point[e])) return false;
    st->vertex[e] = vertex_addref(v);
  }
  return true;
}

void step_copy(IntersectionStep* to, const IntersectionStep* from) {
  *to = *from;
  for (TopoTriangle* t : to->tri)
    if (t) toptri_addref(t);
  for (MeshVertex* v : to->vertex)
    if (v) vertex_addref(v);
}

// The step across T1's edge at end a of s into its neighbour there: 1 with n
// prepared (end 0 known), 0 when there is no next step.
int step_across(const IntersectionStep* s, int a, IntersectionStep* n) {
  const int k = s->edge[1][a];
  if (k < 0 || k > 2) return 0;
  TopoTriangle* t1 = s->tri[1];
  TopoTriangle* nb = t1 ? t1->nb[k] : nullptr;
  if (!nb || !whole(nb) || toptri_bit(nb, kExaminedBit)) return 0;
  int slot = -1;
  if (!toptri_neighbour_slot(t1, nb, &slot)) return 0;
  isect_step_init(n);
  n->tri[0] = toptri_addref(s->tri[0]);
  n->tri[1] = toptri_addref(nb);
  n->edge[0][0] = s->edge[0][a];
  n->edge[1][0] = slot;
  if (s->vertex[a]) n->vertex[0] = vertex_addref(s->vertex[a]);
  copy3(s->point[a], n->point[0]);
  n->uv_id[0][0] = s->uv_id[a][0];
  n->uv[0][0][0] = s->uv[a][0][0];
  n->uv[0][0][1] = s->uv[a][0][1];
  return 1;
}

// ---- Set records ----------------------------------------------------------------------

// T0's record (found through its mark, or appended); null when memory runs out.
TriIntersections* record_for(IntersectionSet* set, TopoTriangle* t) {
  const int32_t m = t->mark;
  if (m > 0 && m <= set->count && set->records[m - 1].tri == t) return &set->records[m - 1];
  if (set->count >= set->capacity) {
    if (set->capacity > std::numeric_limits<int32_t>::max() - ISECT_SET_GROW) return nullptr;
    const int32_t cap = set->capacity + ISECT_SET_GROW;
    auto* recs = static_cast<TriIntersections*>(
        mesh_alloc(sizeof(TriIntersections) * static_cast<std::size_t>(cap), nullptr));
    if (!recs) return nullptr;
    if (set->records && set->count > 0)
      std::memcpy(recs, set->records,
                  sizeof(TriIntersections) * static_cast<std::size_t>(set->count));
    mesh_free(set->records, 0, nullptr);
    set->records = recs;
    set->capacity = cap;
  }
  TriIntersections* r = &set->records[set->count];
  *r = TriIntersections{};
  r->tri = toptri_addref(t);
  for (int k = 0; k < 3; ++k) copy3(P(t->v[k]), r->corners + 3 * k);
  ++set->count;
  t->mark = set->count;
  return r;
}

IntersectionPolygon* record_new_polygon(TriIntersections* r) {
  if (r->polygon_count >= r->polygon_capacity) {
    if (r->polygon_capacity > std::numeric_limits<int32_t>::max() / 2) return nullptr;
    const int32_t cap = r->polygon_capacity < 4 ? 4 : 2 * r->polygon_capacity;
    auto* arr = static_cast<IntersectionPolygon**>(
        mesh_alloc(sizeof(IntersectionPolygon*) * static_cast<std::size_t>(cap), nullptr));
    if (!arr) return nullptr;
    if (r->polygons && r->polygon_count > 0)
      std::memcpy(arr, r->polygons,
                  sizeof(IntersectionPolygon*) * static_cast<std::size_t>(r->polygon_count));
    mesh_free(r->polygons, 0, nullptr);
    r->polygons = arr;
    r->polygon_capacity = cap;
  }
  IntersectionPolygon* plg = nullptr;
  if (!plg_new(&plg, 0)) return nullptr;
  plg->kind = ISECT_POLYGON_KIND;
  r->polygons[r->polygon_count++] = plg;
  return plg;
}

// ---- Tracing --------------------------------------------------------------------------

// Depth-first walk (left before right) over the leaf cells of the nodes that
// overlap a box (and the region); resumable after each answer.
class PartnerSearch {
 public:
  void start(TreeNode* root, const float* box, const float* region, int dims) {
    stack_.clear();
    if (root) stack_.push_back(root);
    cell_ = nullptr;
    box_ = box;
    region_ = region;
    dims_ = dims;
  }
  TriRecord* next() {
    for (;;) {
      while (cell_) {
        TriCell* c = cell_;
        cell_ = c->next;
        if (c->tri) return c->tri;
      }
      if (stack_.empty()) return nullptr;
      TreeNode* n = stack_.back();
      stack_.pop_back();
      if (!box_overlaps_inline(n->box, box_, dims_)) continue;
      if (region_ && !box_overlaps_inline(n->box, region_, dims_)) continue;
      if (n->left || n->right) {
        if (n->right) stack_.push_back(n->right);
        if (n->left) stack_.push_back(n->left);
        continue;
      }
      cell_ = n->tris;
    }
  }

 private:
  std::vector<TreeNode*> stack_;
  TriCell* cell_ = nullptr;
  const float* box_ = nullptr;
  const float* region_ = nullptr;
  int dims_ = 3;
};

struct Tracer {
  int32_t shells[2];
  IntersectionSet* set;
  RepairRunState* rs;
  int* err;
  MeshContext* ctx;
  int dims;
  const float* region;
  PartnerSearch search;

  Tracer(const int32_t* pair, IntersectionSet* s, RepairRunState* r, int* e, MeshContext* c)
      : shells{pair[0], pair[1]}, set(s), rs(r), err(e), ctx(c) {
    dims = (c->dims >= 1 && c->dims <= 3) ? static_cast<int>(c->dims) : 3;
    region = (r && r->region_flag) ? r->region_box : nullptr;
  }

  bool accepts_pair(TopoTriangle* t0, TopoTriangle* t1) {
    if (rs && rs->trace_pair_filter)
      return rs->trace_pair_filter(shells[0], shells[1], t0, t1, rs) == 1;
    return isect_default_pair_filter(shells[0], shells[1], t0, t1, rs) == 1;
  }

  // False when the kernel's filter refuses the pair by its shells alone.
  bool pair_may_match(const TopoTriangle* t0, const TopoTriangle* t1) const {
    if (!t1) return false;
    if (rs && rs->trace_pair_filter) return true;
    return (t0->shell == shells[0] && t1->shell == shells[1]) ||
           (t0->shell == shells[1] && t1->shell == shells[0]);
  }

  // Whether the record's triangle is traced in this run (stamps the record).
  bool take(TriRecord* r) {
    if (!r || !r->topo || r->stamp == ctx->visit_stamp) return false;
    r->stamp = ctx->visit_stamp;
    if (region && !box_overlaps_inline(r->box, region, dims)) return false;
    if (!(rs && rs->trace_pair_filter) && r->topo->shell != shells[0] &&
        r->topo->shell != shells[1])
      return false;  // the kernel's filter refuses every partner
    if (rs && rs->trace_tri_filter && rs->trace_tri_filter(r->topo, rs) != 1) return false;
    return whole(r->topo);
  }

  // 1 a curve started (st holds its first step, *out its polygon), 0 none, -1
  // memory ran out.
  int try_start(TriRecord* r0, TriRecord* r1, IntersectionStep* st, IntersectionPolygon** out) {
    TopoTriangle* t0 = r0->topo;
    TopoTriangle* t1 = r1->topo;
    if (t1 == t0 || !whole(t1)) return 0;
    if (!box_overlaps_inline(r0->box, r1->box, dims)) return 0;
    if (!accepts_pair(t0, t1)) return 0;
    isect_step_release(st);
    st->tri[0] = toptri_addref(t0);
    st->tri[1] = toptri_addref(t1);
    int i = -1, j = -1, found = 0;
    if (tripair_shared_vertex(t0, t1, &i, &j)) {
      const int shared[2] = {i, j};
      if (!isect_segment_at_vertex(st, shared, &found, err)) return -1;
    } else if (!isect_segment(st, &found, err)) {
      return -1;
    }
    if (found == 0) {
      isect_step_release(st);
      return 0;
    }
    TriIntersections* rec = record_for(set, t0);
    IntersectionPolygon* plg = rec ? record_new_polygon(rec) : nullptr;
    if (!plg || !add_end(plg, st, 0, plg->count) || !add_end(plg, st, 1, plg->count) ||
        !make_vertices(st)) {
      set_err(err);
      return -1;
    }
    st->found = 1;
    *out = plg;
    return 1;
  }

  // Every curve of one triangle. 1, or 0 when memory ran out.
  int trace_one(TriRecord* r0) {
    search.start(ctx->tree, r0->box, region, dims);
    return trace_from(r0, [this] { return search.next(); });
  }

  // The same over partners found beforehand (in the walk's order).
  int trace_listed(TriRecord* r0, TriRecord* const* first, TriRecord* const* last) {
    return trace_from(r0, [&first, last]() -> TriRecord* {
      return first != last ? *first++ : nullptr;
    });
  }

  template <class Next>
  int trace_from(TriRecord* r0, Next next) {
    ExaminedScope examined;
    for (;;) {
      IntersectionStep st;
      isect_step_init(&st);
      StepScope st_scope{&st};
      IntersectionPolygon* plg = nullptr;
      int started = 0;
      while (TriRecord* r1 = next()) {
        // Triangles that cannot start a curve with T0 (boxes apart, or under
        // the kernel's filter outside the shell pair) are never marched into
        // either: they are passed over without a mark.
        if (!box_overlaps_inline(r0->box, r1->box, dims)) continue;
        TopoTriangle* t1 = r1->topo;
        if (!t1 || toptri_bit(t1, kExaminedBit) || !pair_may_match(r0->topo, t1)) continue;
        if (!mark_examined(t1)) {
          set_err(err);
          return 0;
        }
        started = try_start(r0, r1, &st, &plg);
        if (started < 0) return 0;
        if (started > 0) break;
      }
      if (!started) return 1;
      for (int d = 0; d < 2; ++d) {
        IntersectionStep n;
        if (!step_across(&st, d, &n)) continue;
        StepScope n_scope{&n};
        if (!march_intersection(d, &n, plg, rs, err, ctx)) return 0;
      }
    }
  }
};

// ---- Candidate search on all cores ------------------------------------------------------
//
// Without the run state's own filters, the partners of every traced triangle
// are found beforehand on all cores: for each, in the order the tree walk of
// trace_one would meet them, the triangles it would mark and try, and whether
// any of them passes the pair filter at all. A triangle whose partners all
// fail it starts no curve and is passed over. That answer holds while no
// vertex has moved since: once a found segment moves one, the remaining
// triangles are searched as before.
// A pair of two traced triangles is screened once, by the earlier one, for
// both of them; pairs that cheap tests show apart (by a plane, side by side
// in a plane, or opening away from a shared corner) skip the trial search.

struct PartnerHit {
  int32_t leaf;
  uint32_t ordinal;
  TriRecord* rec;
};

struct CandidateScratch {
  std::vector<PartnerHit> hits;
  std::vector<int32_t> stack;
  SeenSet seen;
  HubScratch hub;
};

// Candidates of the traced triangles [from, to): offsets[i - from] .. [i - from + 1]
// in recs; no entries for a triangle none of whose partners passes the filter.
struct CandidateChunk {
  std::vector<uint32_t> offsets;
  std::vector<TriRecord*> recs;
};

// Every corner of b clearly on one side of a's plane: farther than the
// push-off (2 x point_tolerance) and the rounding the segment search allows,
// with room to spare.
struct CornerPlane {
  double o[3] = {0, 0, 0};
  double n[3] = {0, 0, 0};  // not unit: len is its length
  double len = 0;
  bool usable = false;
};

CornerPlane corner_plane(const TopoTriangle* a) {
  CornerPlane pl;
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    pl.o[k] = P(a->v[0])[k];
    e1[k] = double(P(a->v[1])[k]) - pl.o[k];
    e2[k] = double(P(a->v[2])[k]) - pl.o[k];
  }
  pl.n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  pl.n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  pl.n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  pl.len = std::sqrt(pl.n[0] * pl.n[0] + pl.n[1] * pl.n[1] + pl.n[2] * pl.n[2]);
  pl.usable = pl.len > 0 && std::isfinite(pl.len);
  return pl;
}

// skip: a corner of b left out (one on a's plane), or -1.
bool corners_clear_of_plane(const CornerPlane& pl, const TopoTriangle* b, int skip = -1) {
  if (!pl.usable) return false;
  double m = 0;
  int above = 0, below = 0;
  double d[3];
  for (int i = 0; i < 3; ++i) {
    const float* p = P(b->v[i]);
    double r = 0;
    for (int k = 0; k < 3; ++k) {
      r += (double(p[k]) - pl.o[k]) * pl.n[k];
      m = std::max({m, std::fabs(double(p[k])), std::fabs(pl.o[k])});
    }
    d[i] = r / pl.len;
  }
  const double margin = 4.0 * double(point_tolerance) +
                        4.0 * std::max(kNear, kRoundingUlps * double(FLT_EPSILON) * m) + 1e-7 * m;
  for (int i = 0; i < 3; ++i) {
    if (i == skip) continue;
    above += d[i] > margin;
    below += d[i] < -margin;
  }
  const int wanted = skip < 0 ? 3 : 2;
  return above == wanted || below == wanted;
}

// Whether a lies clearly beside b in b's plane: beyond one of b's edges by
// the plane test's margin, widened by a's largest height over b's plane
// times the slant of the search's projection. The segment search then
// neither pushes a corner of a (its foot on b's plane is outside b) nor finds
// a point of a's edges on b: such a point lies on an edge of a, and the
// search projects it on b's plane along the axis where b's stored normal is
// largest, which moves it sideways by at most its height times the slant.
bool beside_in_plane(const TopoTriangle* a, const TopoTriangle* b, const CornerPlane& plane_b) {
  if (!plane_b.usable) return false;
  const int axis = dominant_axis(b->normal);
  if (axis < 0) return false;
  double n[3];
  for (int k = 0; k < 3; ++k) n[k] = plane_b.n[k] / plane_b.len;
  const double along = std::fabs(n[axis]);
  if (!(along >= 0.5)) return false;  // a stored normal far from the corners' plane
  const double slant = std::sqrt(std::max(0.0, 1.0 - along * along)) / along;
  double c[3][3], pa[3][3], m = 0, height = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      c[i][k] = P(b->v[i])[k];
      pa[i][k] = P(a->v[i])[k];
      m = std::max({m, std::fabs(c[i][k]), std::fabs(pa[i][k])});
    }
  for (const double* p : pa) {
    const double d = (p[0] - c[0][0]) * n[0] + (p[1] - c[0][1]) * n[1] + (p[2] - c[0][2]) * n[2];
    height = std::max(height, std::fabs(d));
  }
  const double margin = 4.0 * double(point_tolerance) +
                        4.0 * std::max(kNear, kRoundingUlps * double(FLT_EPSILON) * m) + 1e-7 * m +
                        (1.0 + 2.0 * slant) * height;
  for (int e = 0; e < 3; ++e) {
    const double* a0 = c[e];
    const double* a1 = c[(e + 1) % 3];
    const double d[3] = {a1[0] - a0[0], a1[1] - a0[1], a1[2] - a0[2]};
    // Outward across edge e: d x n (corners counterclockwise about n).
    double u[3] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2], d[0] * n[1] - d[1] * n[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(ul > 0) || !std::isfinite(ul)) continue;
    bool all = true;
    for (const double* p : pa) {
      const double s = ((p[0] - a0[0]) * u[0] + (p[1] - a0[1]) * u[1] + (p[2] - a0[2]) * u[2]) / ul;
      if (!(s > margin)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// Whether trying t0 against t1 (try_start's search) could leave a trace: a
// segment or a contact found, or a vertex moved for good. Tried on copies of
// the two triangles, as the search moves corners, unless one of them lies
// clearly on one side of the other's plane: then no edge of either can meet
// the other, pushed off or not.
// plane0: t0's corner plane.
bool apart_by_a_plane(const TopoTriangle* t0, const CornerPlane& plane0, const TopoTriangle* t1) {
  return !tripair_shared_vertex(t0, t1, nullptr, nullptr) &&
         (corners_clear_of_plane(plane0, t1) || corners_clear_of_plane(corner_plane(t1), t0));
}

bool start_leaves_trace(const TopoTriangle* t0, const TopoTriangle* t1) {
  if (apart_by_a_plane(t0, corner_plane(t0), t1)) return false;
  MeshVertex copies[6];
  const MeshVertex* origin[6];
  int n = 0;
  auto copy_of = [&](MeshVertex* v) -> MeshVertex* {
    for (int i = 0; i < n; ++i)
      if (origin[i] == v) return &copies[i];
    origin[n] = v;
    copies[n] = *v;
    return &copies[n++];
  };
  TopoTriangle c0 = *t0, c1 = *t1;
  for (int k = 0; k < 3; ++k) c0.v[k] = copy_of(t0->v[k]);
  for (int k = 0; k < 3; ++k) c1.v[k] = copy_of(t1->v[k]);
  IntersectionStep st;
  isect_step_init(&st);
  st.tri[0] = &c0;  // no references: the step is dropped, never released
  st.tri[1] = &c1;
  int i = -1, j = -1, found = 0, err = 0;
  bool done = false;
  if (tripair_shared_vertex(&c0, &c1, &i, &j)) {
    const int shared[2] = {i, j};
    done = isect_segment_at_vertex(&st, shared, &found, &err) != 0;
  } else {
    done = isect_segment(&st, &found, &err) != 0;
  }
  if (!done || found != 0) return true;
  for (int k = 0; k < n; ++k)
    if (copies[k].x != origin[k]->x || copies[k].y != origin[k]->y || copies[k].z != origin[k]->z)
      return true;
  return false;
}

// t's corner at vertex v, or -1.
int corner_of(const TopoTriangle* t, const MeshVertex* v) {
  for (int k = 0; k < 3; ++k)
    if (t->v[k] == v) return k;
  return -1;
}

// a's corner at the one vertex a and b share, or -1 (none, or more than one).
int one_shared_corner(const TopoTriangle* a, const TopoTriangle* b) {
  int found = -1;
  for (int k = 0; k < 3; ++k)
    if (corner_of(b, a->v[k]) >= 0) {
      if (found >= 0) return -1;
      found = k;
    }
  return found;
}

// Whether the pair can start a curve from either side: for each side wanted
// (want[0]: t0 against t1, want[1]: t1 against t0), the pair filter and the
// trial search; found[k] is set when side k can.
// The tests that answer the same both ways run once: the shells, the
// neighbour links, the normals' angle and, with a shared corner, the whole
// filter; the plane separation when no corner is shared.
void pair_sides(const Tracer& tr, TopoTriangle* t0, const CornerPlane& plane0, TopoTriangle* t1,
                const bool want[2], bool found[2]) {
  const int32_t s0 = tr.shells[0], s1 = tr.shells[1];
  const bool shared = tripair_shared_vertex(t0, t1, nullptr, nullptr) != 0;
  bool pass[2] = {false, false};
  if (want[0]) pass[0] = isect_default_pair_filter(s0, s1, t0, t1, tr.rs) == 1;
  if (want[1])
    pass[1] = shared && want[0] ? pass[0]
                                : isect_default_pair_filter(s0, s1, t1, t0, tr.rs) == 1;
  if (!pass[0] && !pass[1]) return;
  if (!shared) {
    // Clearly apart by either plane: no edge of either meets the other.
    const CornerPlane plane1 = corner_plane(t1);
    if (corners_clear_of_plane(plane0, t1) || corners_clear_of_plane(plane1, t0)) return;
    // Side by side: neither search meets the other triangle.
    if (beside_in_plane(t1, t0, plane0) && beside_in_plane(t0, t1, plane1)) return;
  } else if (const int i = one_shared_corner(t0, t1); i >= 0) {
    // The search at a shared corner tries each one's opposite edge against
    // the other: none meets the other's plane when the other corners of each
    // lie clearly on one side of the other's plane.
    const int j = corner_of(t1, t0->v[i]);
    if (corners_clear_of_plane(plane0, t1, j) && corners_clear_of_plane(corner_plane(t1), t0, i))
      return;
  }
  if (pass[0] && start_leaves_trace(t0, t1)) found[0] = true;
  if (pass[1] && start_leaves_trace(t1, t0)) found[1] = true;
}

// First pass: whether each traced triangle has a partner that could start a
// curve with it (flags, by place in traced). With tags, a pair of two traced
// triangles is tried by the earlier one for both sides (tag: place + 1 of the
// entry's triangle among the traced, 0 when it is not traced); partners whose
// tag is at most the triangle's own were tried by themselves.
// Two members of one flat hub share a corner in near-parallel planes: the
// pair filter refuses them, so the walk passes over a hub's other members.
void flag_candidates(const Tracer& tr, const LeafIndex& index, const FlatHubs& hubs,
                     const std::vector<TriRecord*>& traced, bool tagged, std::size_t from,
                     std::size_t to, CandidateScratch& sc, std::vector<uint8_t>& flags) {
  const std::vector<uint32_t> none;
  for (std::size_t i = from; i < to; ++i) {
    TriRecord* r0 = traced[i];
    TopoTriangle* t0 = r0->topo;
    const std::size_t own = i + 1;
    bool any = std::atomic_ref<uint8_t>(flags[i]).load(std::memory_order_relaxed) != 0;
    const CornerPlane plane0 = corner_plane(t0);
    auto try_partner = [&](int32_t, const LeafEntry& e) {
      TopoTriangle* t1 = e.topo;
      const std::size_t tag = tagged ? e.tag : 0;
      if (tag != 0 && tag <= own) return;
      bool want[2] = {!any, false};
      std::atomic_ref<uint8_t> other(flags[tag != 0 ? tag - 1 : i]);
      if (tag != 0) want[1] = other.load(std::memory_order_relaxed) == 0;
      if ((!want[0] && !want[1]) || t1 == t0 || !whole(t1) || !tr.pair_may_match(t0, t1)) return;
      bool found[2] = {false, false};
      pair_sides(tr, t0, plane0, t1, want, found);
      if (found[0]) any = true;
      if (found[1]) other.store(1, std::memory_order_relaxed);
    };
    if (hubs.search.ready)
      flat_hubs_query(index, hubs, hubs.find(t0), r0->box, tr.region, sc.hub, try_partner);
    else if (const FlatHubMember* hm = hubs.find(t0))
      leaf_index_query_runs(index, hubs.runs, r0->box, tr.region, sc.stack,
                            [hm](uint32_t key) { return flat_hub_passes(*hm, key); }, none,
                            try_partner);
    else
      leaf_index_query(index, r0->box, tr.region, sc.stack, try_partner);
    if (any) std::atomic_ref<uint8_t>(flags[i]).store(1, std::memory_order_relaxed);
  }
}

// Second pass, for the flagged triangles of [from, to): their partners in the
// order trace_one meets them.
void list_candidates(const Tracer& tr, const LeafIndex& index,
                     const std::vector<TriRecord*>& traced, const std::vector<uint8_t>& flags,
                     std::size_t from, std::size_t to, CandidateScratch& sc,
                     CandidateChunk& out) {
  out.offsets.push_back(0);
  for (std::size_t i = from; i < to; ++i) {
    if (flags[i]) {
      TriRecord* r0 = traced[i];
      TopoTriangle* t0 = r0->topo;
      sc.hits.clear();
      leaf_index_query(index, r0->box, tr.region, sc.stack, [&](int32_t leaf, const LeafEntry& e) {
        if (tr.pair_may_match(t0, e.topo)) sc.hits.push_back({leaf, e.ordinal, e.rec});
      });
      // The walk's order: leaves depth first, each leaf's list in order; a
      // record met again is skipped then (already marked).
      std::sort(sc.hits.begin(), sc.hits.end(), [](const PartnerHit& x, const PartnerHit& y) {
        return x.leaf != y.leaf ? x.leaf < y.leaf : x.ordinal < y.ordinal;
      });
      sc.seen.clear();
      for (const PartnerHit& h : sc.hits)
        if (sc.seen.insert(h.rec)) out.recs.push_back(h.rec);
    }
    out.offsets.push_back(static_cast<uint32_t>(out.recs.size()));
  }
}

bool record_matches(const TriIntersections& r, int32_t group, int match) {
  if (!r.tri) return false;
  return (r.tri->group == group) == (match != 0);
}

template <class Fn>
bool for_each_piece(IntersectionSet* set, int kind, int32_t group, int match, Fn&& fn) {
  if (!set || kind < 1 || kind > 2) return true;
  for (int32_t i = 0; i < set->count; ++i) {
    TriIntersections& r = set->records[i];
    if (!record_matches(r, group, match)) continue;
    for (TriCell* c = r.pieces[kind - 1]; c; c = c->next) {
      TopoTriangle* p = c->tri ? c->tri->topo : nullptr;
      if (p && !fn(r, c, p)) return false;
    }
  }
  return true;
}

// A new cell on *list sharing the piece's current record.
bool push_piece(TriCell* cell, TopoTriangle* p, TriCell** list, int* count, MeshContext* ctx) {
  TriRecord* rec = p->rec ? p->rec : cell->tri;
  TriCell* c = trilist_push(list, 0, ctx);
  if (!c) return false;
  c->tri = tri_addref(rec);
  if (count) ++*count;
  return true;
}

}  // namespace

// ---- Steps ------------------------------------------------------------------------------

void isect_step_init(IntersectionStep* step) {
  *step = IntersectionStep{};
  for (auto& end : step->uv_id) end[0] = end[1] = -1;
}

void isect_step_release(IntersectionStep* step) {
  for (TopoTriangle* t : step->tri)
    if (t) toptri_release(t);
  for (MeshVertex* v : step->vertex)
    if (v) vertex_release(v);
  isect_step_init(step);
}

namespace {

// One search for the ends of the segment (see isect_segment); coordinates are
// neither saved nor restored here. *new_end: whether an end other than the
// known start was found at all.
int segment_pass(IntersectionStep* st, bool relax, int* found, bool* new_end, int* err) {
  *found = 0;
  *new_end = false;
  TopoTriangle* tri[2] = {st->tri[0], st->tri[1]};
  const int start_q = st->vertex[0] ? 1 : 0;
  int q = start_q;
  bool contact = false;
  for (int role = 0; role < 2; ++role) {
    const int ei = role, fi = 1 - role;
    TopoTriangle* e = tri[ei];
    TopoTriangle* f = tri[fi];
    if (!has_normal(f)) continue;
    push_off_plane(e, f);
    for (int c = 0; c < 3; ++c) {
      if (skip_edge(st, ei, c, start_q, q)) continue;
      int nudges = 0;
      for (;;) {
        EdgeHit h;
        if (!edge_hit(e, c, f, relax, &h, err)) return 0;
        if (h.cls != HIT_INSIDE && h.cls != HIT_ON_BOUNDARY) break;
        record_uv(st, q, ei, e, c, h.s, f, h.x);
        MeshVertex* at_end = end_near(h.x, e->v[c], e->v[(c + 1) % 3]);
        if (at_end && nudges < kMaxNudges) {
          nudge(at_end, f->normal);
          ++nudges;
          continue;
        }
        int f_code = -1;
        if (h.cls == HIT_ON_BOUNDARY) {
          const int m = h.f_edge;
          MeshVertex* f_end = end_near(h.x, f->v[m], f->v[(m + 1) % 3]);
          if (f_end && nudges < kMaxNudges) {
            nudge(f_end, e->normal);
            ++nudges;
            continue;
          }
          f_code = m;
        }
        copy3(h.x, st->point[q]);
        st->edge[ei][q] = c;
        st->edge[fi][q] = f_code;
        *new_end = true;
        ++q;
        if (q == 2) {
          if (near_points(st->point[0], st->point[1])) {
            // One point found twice: a point contact, or an edge of one
            // triangle crossing an edge of the other. The first end keeps the
            // edges the second adds, the second is dropped and the search
            // goes on for the other end.
            for (int t = 0; t < 2; ++t)
              if (st->edge[t][0] == -1) st->edge[t][0] = st->edge[t][1];
            q = 1;
            contact = true;
          } else {
            *found = 1;
            return 1;
          }
        }
        break;
      }
    }
  }
  if (contact) *found = -1;
  return 1;
}

}  // namespace

int isect_segment(IntersectionStep* st, int* found, int* err) {
  *found = 0;
  TopoTriangle* tri[2] = {st->tri[0], st->tri[1]};
  if (!whole(tri[0]) || !whole(tri[1])) return 1;
  float saved[2][3][3];
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 3; ++k) copy3(P(tri[t]->v[k]), saved[t][k]);
  const uint64_t moves = g_state.moves.load(std::memory_order_relaxed);
  auto restore = [&] {
    for (int t = 0; t < 2; ++t)
      for (int k = 0; k < 3; ++k) copy3(saved[t][k], P(tri[t]->v[k]));
    g_state.moves.store(moves, std::memory_order_relaxed);
  };
  const IntersectionStep before = *st;  // end data to go back to (no references taken)
  auto restore_ends = [&] {
    std::memcpy(st->edge, before.edge, sizeof st->edge);
    std::memcpy(st->point, before.point, sizeof st->point);
    std::memcpy(st->uv_id, before.uv_id, sizeof st->uv_id);
    std::memcpy(st->uv, before.uv, sizeof st->uv);
  };
  bool new_end = false;
  if (!segment_pass(st, false, found, &new_end, err)) {
    restore();
    return 0;
  }
  if (*found == 1) return 1;
  // No segment, but a start or a lone end: rounding may have put the other end
  // just outside a boundary. Search once more from the saved state, taking
  // crossings within rounding of a boundary as on it.
  if (st->vertex[0] || new_end) {
    restore();
    restore_ends();
    if (!segment_pass(st, true, found, &new_end, err)) {
      restore();
      return 0;
    }
    if (*found == 1) return 1;
  }
  if (*found == 0) restore();
  return 1;
}

int isect_segment_at_vertex(IntersectionStep* st, const int shared[2], int* found, int* err) {
  *found = 0;
  TopoTriangle* tri[2] = {st->tri[0], st->tri[1]};
  if (!whole(tri[0]) || !whole(tri[1])) return 1;
  if (shared[0] < 0 || shared[0] > 2 || shared[1] < 0 || shared[1] > 2) return 1;
  // Edge vectors at the shared corner: the triangles reach into each other's
  // side only when some pair of them is not opposed.
  float vec[2][2][3];
  for (int t = 0; t < 2; ++t) {
    const float* o = P(tri[t]->v[shared[t]]);
    for (int k = 1; k <= 2; ++k) {
      const float* p = P(tri[t]->v[(shared[t] + k) % 3]);
      for (int i = 0; i < 3; ++i) vec[t][k - 1][i] = static_cast<float>(double(p[i]) - o[i]);
    }
  }
  bool open = false;
  for (int a = 0; a < 2 && !open; ++a)
    for (int b = 0; b < 2 && !open; ++b)
      if (dot3(vec[0][a], vec[1][b]) > 0.0) open = true;
  if (!open) return 1;

  copy3(P(tri[0]->v[shared[0]]), st->point[0]);
  st->edge[0][0] = 3 + shared[0];
  st->edge[1][0] = 3 + shared[1];
  record_corner_uv(st, 0, 0, shared[0]);
  record_corner_uv(st, 0, 1, shared[1]);

  for (int role = 0; role < 2; ++role) {
    const int ei = role, fi = 1 - role;
    TopoTriangle* e = tri[ei];
    TopoTriangle* f = tri[fi];
    if (!has_normal(f)) continue;
    const int c = (shared[ei] + 1) % 3;   // e's edge opposite the shared corner
    const int fo = (shared[fi] + 1) % 3;  // f's edge opposite the shared corner
    int nudges = 0;
    for (;;) {
      EdgeHit h;
      if (!edge_hit(e, c, f, false, &h, err)) return 0;
      if (h.cls != HIT_INSIDE && h.cls != HIT_ON_BOUNDARY) break;
      record_uv(st, 1, ei, e, c, h.s, f, h.x);
      MeshVertex* at_end = end_near(h.x, e->v[c], e->v[(c + 1) % 3]);
      if (at_end && nudges < kMaxNudges) {
        nudge(at_end, f->normal);
        ++nudges;
        continue;
      }
      int f_code = -1;
      if (h.cls == HIT_ON_BOUNDARY) {
        MeshVertex* f_end = end_near(h.x, f->v[fo], f->v[(fo + 1) % 3]);
        if (f_end && nudges < kMaxNudges) {
          nudge(f_end, e->normal);
          ++nudges;
          continue;
        }
        f_code = h.f_edge;
      }
      copy3(h.x, st->point[1]);
      st->edge[ei][1] = c;
      st->edge[fi][1] = f_code;
      if (!near_points(st->point[1], P(tri[0]->v[shared[0]]))) {
        *found = 1;
        return 1;
      }
      break;
    }
  }
  return 1;
}

int isect_default_pair_filter(int32_t shell_a, int32_t shell_b, TopoTriangle* a, TopoTriangle* b,
                              RepairRunState*) {
  if (!a || !b || a == b) return 0;
  if (!((a->shell == shell_a && b->shell == shell_b) ||
        (a->shell == shell_b && b->shell == shell_a)))
    return 0;
  if (tripair_neighbour_slots(a, b, nullptr, nullptr)) return 0;
  if (tripair_planes_close(a, b, nullptr, 1)) return 0;
  return std::fabs(dot3(a->normal, b->normal)) < kParallelDot ? 1 : 0;
}

int march_intersection(int direction, const IntersectionStep* first, IntersectionPolygon* plg,
                       RepairRunState*, int* err, MeshContext* ctx) {
  if (!first || !plg) return 1;
  const MovesDropWeldRecord moved(ctx);
  IntersectionStep st;
  step_copy(&st, first);
  StepScope scope{&st};
  while (!trace_closed(plg)) {
    TopoTriangle* t0 = st.tri[0];
    TopoTriangle* t1 = st.tri[1];
    if (!whole(t0) || !whole(t1)) break;
    if (!mark_examined(t1)) {
      set_err(err);
      return 0;
    }
    if (tripair_neighbour_slots(t0, t1, nullptr, nullptr) ||
        tripair_planes_close(t0, t1, nullptr, 1))
      break;
    int i = -1, j = -1, found = 0;
    if (tripair_shared_vertex(t0, t1, &i, &j)) {
      copy3(P(t0->v[i]), st.point[1]);
      st.edge[0][1] = 3 + i;
      st.edge[1][1] = 3 + j;
      record_corner_uv(&st, 1, 0, i);
      record_corner_uv(&st, 1, 1, j);
      found = 1;
    } else if (!isect_segment(&st, &found, err)) {
      return 0;
    }
    if (found == 0) break;
    const int32_t index = direction == 1 ? plg->count : 0;
    if (!add_end(plg, &st, 1, index) || !make_vertices(&st)) {
      set_err(err);
      return 0;
    }
    st.found = 1;
    IntersectionStep next;
    if (!step_across(&st, 1, &next)) break;
    isect_step_release(&st);
    st = next;  // takes over next's references
  }
  if (trace_closed(plg)) plg->points[plg->count - 1].code = plg->points[0].code;
  return 1;
}

void isect_clear_examined() {
  for (TopoTriangle* t : g_state.examined) toptri_clear_bit(t, kExaminedBit);
  g_state.examined.clear();
}

// ---- Tracing ------------------------------------------------------------------------------

int trace_intersections(TriCell* list, const int32_t shells[2], IntersectionSet* set,
                        RepairRunState* rs, int* err, MeshContext* ctx) {
  if (!shells || !set || !ctx) return 0;
  const MovesDropWeldRecord moved(ctx);
  try {
    Tracer tr(shells, set, rs, err, ctx);
    for (TriCell* c = list; c; c = c->next) {
      if (topo_poll_stop()) return 0;
      if (!tr.take(c->tri)) continue;
      if (!tr.trace_one(c->tri)) return 0;
    }
  } catch (const std::bad_alloc&) {
    isect_clear_examined();
    set_err(err);
    return 0;
  }
  isect_set_clean(set);
  return 1;
}

namespace {

// trace_intersections_in_tree with the kernel's filters: the traced triangles
// in the walk's order, their candidates on all cores, then the tracing in
// that order on one.
int trace_tree_parallel(Tracer& tr, IntersectionSet* set, MeshContext* ctx) {
  std::vector<TriRecord*> traced;
  tree_walk_leaves(ctx->tree, tr.region, tr.dims, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next)
      if (tr.take(c->tri)) traced.push_back(c->tri);
    return true;
  });
  LeafIndex index;
  leaf_index_build(ctx->tree, index);
  // Tags: places among the traced + 1, through the triangles' marks (all 0
  // here). Pairs are then tried once, by their earlier triangle. Not with a
  // region: a pair's two walks then need not meet each other. Nor when two
  // traced records share a triangle.
  bool tagged = tr.region == nullptr && traced.size() < INT32_MAX;
  for (std::size_t i = 0; i < traced.size() && tagged; ++i) {
    TopoTriangle* t = traced[i]->topo;
    if (t->mark != 0) tagged = false;
    t->mark = static_cast<int32_t>(i + 1);
  }
  if (tagged)
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, index.records.size(), 4096),
                      [&index](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t k = r.begin(); k != r.end(); ++k) {
                          LeafRecord& e = index.records[k];
                          e.tag = static_cast<uint32_t>(e.topo->mark);
                        }
                      });
  for (TriRecord* r : traced) r->topo->mark = 0;
  FlatHubs hubs;
  try {
    flat_hubs_build(index, false, hubs);
  } catch (const std::bad_alloc&) {
    hubs = FlatHubs{};
  }
  constexpr std::size_t kChunk = 512;
  const std::size_t chunks = (traced.size() + kChunk - 1) / kChunk;
  std::vector<uint8_t> flags(traced.size(), 0);
  tbb::enumerable_thread_specific<CandidateScratch> scratch;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, chunks, 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        CandidateScratch& sc = scratch.local();
        for (std::size_t c = r.begin(); c != r.end(); ++c)
          flag_candidates(tr, index, hubs, traced, tagged, c * kChunk,
                          std::min(traced.size(), (c + 1) * kChunk), sc, flags);
      },
      tbb::simple_partitioner());
  std::vector<CandidateChunk> found(chunks);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, chunks, 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        CandidateScratch& sc = scratch.local();
        for (std::size_t c = r.begin(); c != r.end(); ++c)
          list_candidates(tr, index, traced, flags, c * kChunk,
                          std::min(traced.size(), (c + 1) * kChunk), sc, found[c]);
      },
      tbb::simple_partitioner());
  const uint64_t moves = g_state.moves.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < traced.size(); ++i) {
    if (topo_poll_stop()) return 0;
    const CandidateChunk& ch = found[i / kChunk];
    const std::size_t k = i % kChunk;
    int ok = 1;
    if (g_state.moves.load(std::memory_order_relaxed) != moves)
      ok = tr.trace_one(traced[i]);
    else if (ch.offsets[k + 1] > ch.offsets[k])
      ok = tr.trace_listed(traced[i], ch.recs.data() + ch.offsets[k],
                           ch.recs.data() + ch.offsets[k + 1]);
    if (!ok) return 0;
  }
  isect_set_clean(set);
  return 1;
}

}  // namespace

int trace_intersections_in_tree(const int32_t shells[2], IntersectionSet* set, RepairRunState* rs,
                                int* err, MeshContext* ctx) {
  if (!shells || !set || !ctx) return 0;
  const MovesDropWeldRecord moved(ctx);
  try {
    // Record indices of an earlier run and stray examined marks go first.
    tree_for_each_triangle(ctx->tree, ctx, [](TopoTriangle* t) {
      t->mark = 0;
      toptri_clear_bit(t, kExaminedBit);
      return true;
    });
    Tracer tr(shells, set, rs, err, ctx);
    ++ctx->visit_stamp;
    if (ctx->tree && tr.dims == 3 && !(rs && (rs->trace_pair_filter || rs->trace_tri_filter)))
      return trace_tree_parallel(tr, set, ctx);
    const bool whole = tree_walk_leaves(ctx->tree, tr.region, tr.dims, [&](TreeNode* n) {
      for (TriCell* c = n->tris; c; c = c->next) {
        if (topo_poll_stop()) return false;
        if (!tr.take(c->tri)) continue;
        if (!tr.trace_one(c->tri)) return false;
      }
      return true;
    });
    if (!whole) return 0;
  } catch (const std::bad_alloc&) {
    isect_clear_examined();
    set_err(err);
    return 0;
  }
  isect_set_clean(set);
  return 1;
}

void isect_set_clean(IntersectionSet* set) {
  if (!set) return;
  for (int32_t i = 0; i < set->count; ++i) {
    TriIntersections& r = set->records[i];
    for (int32_t k = 0; k < r.polygon_count; ++k) {
      IntersectionPolygon* plg = r.polygons[k];
      if (!plg) continue;
      if (plg->count == 2 && near_points(plg->points[0].pos, plg->points[1].pos)) {
        plg_remove_point(plg, 1, nullptr);
        plg_remove_point(plg, 0, nullptr);
        continue;
      }
      bool changed = true;
      while (changed) {
        changed = false;
        for (int32_t p = 0; p + 1 < plg->count; ++p) {
          const PolygonPoint& a = plg->points[p];
          const PolygonPoint& b = plg->points[p + 1];
          const bool a_in = a.code == -1, b_in = b.code == -1;
          if (!a_in && !b_in) continue;
          if (!near_points(a.pos, b.pos)) continue;
          const int32_t before = plg->count;
          plg_remove_point(plg, (a_in && !b_in) ? p : p + 1, nullptr);
          changed = plg->count < before;
          break;
        }
      }
    }
  }
}

void isect_set_free(IntersectionSet* set, MeshContext* ctx) {
  if (!set) return;
  for (int32_t i = 0; i < set->count; ++i) {
    TriIntersections& r = set->records[i];
    for (int32_t k = 0; k < r.polygon_count; ++k) plg_destroy(r.polygons[k]);
    mesh_free(r.polygons, 0, nullptr);
    trilist_free(&r.pieces[0], ctx);
    trilist_free(&r.pieces[1], ctx);
    if (r.tri) {
      if (r.tri->mark == i + 1) r.tri->mark = 0;
      toptri_release(r.tri);
    }
    r = TriIntersections{};
  }
  mesh_free(set->records, 0, nullptr);
  *set = IntersectionSet{};
}

std::size_t isect_set_polygon_count(const IntersectionSet* set) {
  std::size_t n = 0;
  if (!set) return 0;
  for (int32_t i = 0; i < set->count; ++i) {
    const TriIntersections& r = set->records[i];
    for (int32_t k = 0; k < r.polygon_count; ++k)
      if (r.polygons[k] && r.polygons[k]->count >= 2) ++n;
  }
  return n;
}

// ---- Pieces ---------------------------------------------------------------------------------

int register_pieces(int merge, VertexMarkEntry* marks, std::size_t mark_count, int kind,
                    int32_t shell, IntersectionSet* set, int keep_source, int* err,
                    MeshContext* ctx) {
  if (!set || !ctx || kind < 1 || kind > 2) return 1;
  const double tol = point_tolerance;
  for (int32_t i = 0; i < set->count; ++i) {
    TriIntersections& r = set->records[i];
    TopoTriangle* src = r.tri;
    if (!src || (src->group != shell && src->shell != shell)) continue;
    for (TriCell* c = r.pieces[kind - 1]; c; c = c->next) {
      TopoTriangle* p = c->tri ? c->tri->topo : nullptr;
      if (!p) continue;
      // Marks of the source corners pass to the piece corners on them.
      if (marks)
        for (MeshVertex* v : src->v) {
          if (!v || v->mark < 1 || static_cast<std::size_t>(v->mark) > mark_count) continue;
          VertexMarkEntry& entry = marks[v->mark - 1];
          if (!(entry.flags & kPassingMarkFlags)) continue;
          bool passed = false;
          for (MeshVertex* w : p->v)
            if (w && points_equal_tol(P(w), P(v), 3)) {
              w->mark = v->mark;
              passed = true;
            }
          if (passed) entry.flags = static_cast<uint8_t>(entry.flags & ~kUnpassedMarkFlag);
        }
      if (keep_source) {
        toptri_set_bit(p, kSourceBit);
        p->group = shell;
      }
      p->shell = shell;
      toptri_set_set_id(p, static_cast<int32_t>(int64_t{toptri_set_id(src)} + (kind == 2 ? -1 : 1)));
      for (int b : kInheritedBits)
        if (toptri_bit(src, b)) toptri_set_bit(p, b);
      toptri_set_bit(p, kind == 1 ? kMarkA : kMarkB);
      if (!ctx->tree) continue;
      TriRecord* nr = nullptr;
      if (!trirec_new(&nr, ctx)) {
        set_err(err);
        return 0;
      }
      TriRecord* old = p->rec;
      nr->topo = toptri_addref(p);
      p->rec = nr;
      toptri_box(p, nr->box);
      box_widen(nr->box, tol);
      tri_assign_id(nr, 1, ctx);
      int inserted = 0;
      if (!tree_insert_triangle(nr, &inserted, ctx)) {
        set_err(err);
        return 0;
      }
      if (!inserted) {
        // Refused by the tree: the piece keeps its former record.
        p->rec = old;
        tri_addref(nr);
        tri_release(nr, ctx);
        continue;
      }
      if (merge && !trirec_snap_vertices(nr, err, ctx)) {
        set_err(err);
        return 0;
      }
    }
  }
  return 1;
}

int isect_pieces_weld(IntersectionSet* set, int32_t group, int kind, int* err, MeshContext* ctx) {
  bool ok =
      for_each_piece(set, kind, group, 1, [&](TriIntersections&, TriCell* c, TopoTriangle* p) {
        return trirec_snap_vertices(p->rec ? p->rec : c->tri, err, ctx) != 0;
      });
  if (!ok) set_err(err);
  return ok ? 1 : 0;
}

void isect_pieces_set_group(IntersectionSet* set, int32_t group, int kind, int32_t value) {
  for_each_piece(set, kind, group, 1, [&](TriIntersections&, TriCell*, TopoTriangle* p) {
    p->group = value;
    return true;
  });
}

void isect_pieces_orient(IntersectionSet* set, int32_t group, int kind) {
  for_each_piece(set, kind, group, 1, [&](TriIntersections& r, TriCell*, TopoTriangle* p) {
    if (toptri_best_corner_normal(p) && dot3(p->normal, r.tri->normal) < 0.0) {
      toptri_flip(p, 1, 2);
      for (float& x : p->normal) x = -x;
    }
    return true;
  });
}

int isect_pieces_collect(IntersectionSet* set, int32_t group, int kind, TriCell** list, int* count,
                         int* err, MeshContext* ctx) {
  bool ok =
      for_each_piece(set, kind, group, 1, [&](TriIntersections&, TriCell* c, TopoTriangle* p) {
        return push_piece(c, p, list, count, ctx);
      });
  if (!ok) set_err(err);
  return ok ? 1 : 0;
}

void isect_pieces_recompute_planes(IntersectionSet* set, int32_t group, int match, int kind,
                                   MeshContext* ctx) {
  for_each_piece(set, kind, group, match, [&](TriIntersections&, TriCell*, TopoTriangle* p) {
    toptri_compute_plane(p, 1, nullptr, nullptr, ctx);
    return true;
  });
}

int isect_pieces_mark_collect(IntersectionSet* set, int32_t group, int match, int kind,
                              TriCell** list, int* count, int* err, MeshContext* ctx) {
  bool ok =
      for_each_piece(set, kind, group, match, [&](TriIntersections&, TriCell* c, TopoTriangle* p) {
        toptri_set_bit(p, kind == 1 ? kMarkA : kMarkB);
        return push_piece(c, p, list, count, ctx);
      });
  if (!ok) set_err(err);
  return ok ? 1 : 0;
}

void isect_remove_sources(IntersectionSet* set, int32_t group, MeshContext* ctx) {
  if (!set || !ctx) return;
  for (int32_t i = 0; i < set->count; ++i) {
    TriIntersections& r = set->records[i];
    if (!record_matches(r, group, 1) || !r.tri->rec) continue;
    mesh_remove_triangle(r.tri->rec, ctx);
  }
}

void trace_state_reset() {
  isect_clear_examined();
  std::vector<TopoTriangle*>().swap(g_state.examined);
}
