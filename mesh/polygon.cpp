#include "mesh/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

template <class T>
T* alloc_array(int32_t n) {
  return static_cast<T*>(mesh_alloc(sizeof(T) * static_cast<std::size_t>(n), nullptr));
}

// New capacity for an array of cap records that must take one more: at least
// the growth step more, and half the array for long ones.
bool next_capacity(int32_t cap, int32_t* out) {
  int32_t add = cap / 2 > PLG_GROWTH_STEP ? cap / 2 : PLG_GROWTH_STEP;
  if (cap > std::numeric_limits<int32_t>::max() - add) return false;
  *out = cap + add;
  return true;
}

template <class T>
bool reserve(T** arr, int32_t* cap, int32_t used, int32_t want) {
  if (want <= *cap) return true;
  T* n = alloc_array<T>(want);
  if (!n) return false;
  if (*arr && used > 0) std::memcpy(n, *arr, sizeof(T) * static_cast<std::size_t>(used));
  mesh_free(*arr, 0, nullptr);
  *arr = n;
  *cap = want;
  return true;
}

template <class T>
bool grow(T** arr, int32_t* cap, int32_t used) {
  if (used < *cap) return true;
  int32_t ncap = 0;
  return next_capacity(*cap, &ncap) && reserve(arr, cap, used, ncap);
}

float* copy_vec(const float* v) {
  auto* c = static_cast<float*>(mesh_alloc(3 * sizeof(float), nullptr));
  if (c) {
    c[0] = v[0];
    c[1] = v[1];
    c[2] = v[2];
  }
  return c;
}

void free_point(PolygonPoint* pt) {
  pt->code = PLG_FREED;
  mesh_free(pt->second, 0, nullptr);
  pt->second = nullptr;
  mesh_free(pt->texcoord, 0, nullptr);
  pt->texcoord = nullptr;
}

void fill_point(PolygonPoint* pt, IntersectionPolygon* plg, const float* p, float* second,
                int32_t code) {
  *pt = PolygonPoint{};
  pt->pos[0] = p[0];
  pt->pos[1] = p[1];
  pt->pos[2] = p[2];
  pt->second = second;
  pt->code = code;
  pt->owner = plg;
  pt->colour = PLG_POINT_COLOUR;
}

void fill_edge(PolygonEdge* e, const int32_t* words, TriRecord* tri, int32_t code) {
  *e = PolygonEdge{};
  e->tri = tri;
  if (words) {
    e->words[0] = words[0];
    e->words[1] = words[1];
    e->words[2] = words[2];
  }
  e->code = code;
}

// Removes point slot i (already freed) by moving the later ones down.
void drop_point_slot(IntersectionPolygon* plg, int32_t i) {
  std::memmove(plg->points + i, plg->points + i + 1,
               sizeof(PolygonPoint) * static_cast<std::size_t>(plg->count - i - 1));
  --plg->count;
}

void drop_edge_slot(IntersectionPolygon* plg, int32_t i) {
  if (i < 0 || i >= plg->edge_count) return;
  std::memmove(plg->edges + i, plg->edges + i + 1,
               sizeof(PolygonEdge) * static_cast<std::size_t>(plg->edge_count - i - 1));
  --plg->edge_count;
}

void release_edge_at(IntersectionPolygon* plg, int32_t i) {
  if (plg->edges && i >= 0 && i < plg->edge_count) plg_edge_release(&plg->edges[i]);
}

// Copies a point (position, second vector, code, texture coordinates) to the
// end of dst, or to index 0 when front is set.
bool copy_point(const PolygonPoint& src, IntersectionPolygon* dst, bool front) {
  int32_t at = front ? 0 : dst->count;
  if (!plg_insert_point(dst, src.pos, src.second, at, src.code)) return false;
  if (src.texcoord) {
    auto* t = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
    if (!t) return false;
    *t = *src.texcoord;
    dst->points[at].texcoord = t;
  }
  return true;
}

bool copy_edge(const IntersectionPolygon* src, int32_t i, IntersectionPolygon* dst, bool front) {
  static const int32_t zero[3] = {0, 0, 0};
  const PolygonEdge* e = (i >= 0 && i < src->edge_count) ? &src->edges[i] : nullptr;
  int32_t at = front ? 0 : dst->edge_count;
  return plg_insert_edge(dst, e ? e->words : zero, e ? e->tri : nullptr, e ? e->code : 0, at) != 0;
}

// Appends src to dst without the src point equal to dst's last point: end 1
// copies points 1..n-1 (src's first meets dst's end), end 2 points n-2..0.
bool append_from(const IntersectionPolygon* src, IntersectionPolygon* dst, int end, bool edges) {
  int32_t n = src->count;
  if (end == 1) {
    for (int32_t i = 1; i < n; ++i)
      if (!copy_point(src->points[i], dst, false) || (edges && !copy_edge(src, i - 1, dst, false)))
        return false;
  } else {
    for (int32_t i = n - 2; i >= 0; --i)
      if (!copy_point(src->points[i], dst, false) || (edges && !copy_edge(src, i, dst, false)))
        return false;
  }
  return true;
}

// Puts src in front of dst without the src point equal to dst's first point:
// end 1 inserts points 1..n-1 one by one at 0 (src's first meets dst's start),
// end 2 points n-2..0.
bool prepend_from(const IntersectionPolygon* src, IntersectionPolygon* dst, int end, bool edges) {
  int32_t n = src->count;
  if (end == 1) {
    for (int32_t i = 1; i < n; ++i)
      if (!copy_point(src->points[i], dst, true) || (edges && !copy_edge(src, i - 1, dst, true)))
        return false;
  } else {
    for (int32_t i = n - 2; i >= 0; --i)
      if (!copy_point(src->points[i], dst, true) || (edges && !copy_edge(src, i, dst, true)))
        return false;
  }
  return true;
}

void free_node(PolygonNode* node) {
  plg_destroy(node->polygon);
  mesh_free(node, sizeof(PolygonNode), nullptr);
}

}  // namespace

// ---- Creation and release --------------------------------------------------------

int plg_new(IntersectionPolygon** out, int with_edges) {
  *out = nullptr;
  auto* plg = static_cast<IntersectionPolygon*>(mesh_alloc(sizeof(IntersectionPolygon), nullptr));
  if (!plg) return 0;
  plg->points = alloc_array<PolygonPoint>(PLG_GROWTH_STEP);
  if (!plg->points) {
    mesh_free(plg, 0, nullptr);
    return 0;
  }
  plg->capacity = PLG_GROWTH_STEP;
  if (with_edges) {
    plg->edges = alloc_array<PolygonEdge>(PLG_GROWTH_STEP);
    if (!plg->edges) {
      mesh_free(plg->points, 0, nullptr);
      mesh_free(plg, 0, nullptr);
      return 0;
    }
    plg->edge_capacity = PLG_GROWTH_STEP;
  }
  *out = plg;
  return 1;
}

void plg_edge_release(PolygonEdge* edge) {
  edge->tri = nullptr;
  for (TopoTriangle*& t : edge->made) {
    if (t) toptri_release(t);
    t = nullptr;
  }
}

void plg_free(IntersectionPolygon* plg) {
  if (!plg) return;
  for (int32_t i = 0; i < plg->count; ++i) free_point(&plg->points[i]);
  mesh_free(plg->points, 0, nullptr);
  for (int32_t i = 0; i < plg->edge_count; ++i) plg_edge_release(&plg->edges[i]);
  mesh_free(plg->edges, 0, nullptr);
  plg->points = nullptr;
  plg->edges = nullptr;
  plg->count = plg->capacity = 0;
  plg->edge_count = plg->edge_capacity = 0;
  plg->last_index = 0;
  plg->kind = PLG_FREED;
}

void plg_destroy(IntersectionPolygon* plg) {
  if (!plg) return;
  plg_free(plg);
  mesh_free(plg, sizeof(IntersectionPolygon), nullptr);
}

// ---- Points and edges --------------------------------------------------------------

PolygonPoint* plg_add_point(IntersectionPolygon* plg, const float* p, const float* second,
                            int32_t code) {
  if (!plg_insert_point(plg, p, second, plg->count, code)) return nullptr;
  return &plg->points[plg->count - 1];
}

int plg_insert_point(IntersectionPolygon* plg, const float* p, const float* second, int32_t index,
                     int32_t code) {
  if (index < 0 || index > plg->count) return 0;
  float* sec = nullptr;
  if (second && !(sec = copy_vec(second))) return 0;
  if (!grow(&plg->points, &plg->capacity, plg->count)) {
    mesh_free(sec, 0, nullptr);
    return 0;
  }
  std::memmove(plg->points + index + 1, plg->points + index,
               sizeof(PolygonPoint) * static_cast<std::size_t>(plg->count - index));
  fill_point(&plg->points[index], plg, p, sec, code);
  ++plg->count;
  plg->last_index = index;
  return 1;
}

int plg_reserve(IntersectionPolygon* plg, int32_t points, int32_t edges) {
  if (!reserve(&plg->points, &plg->capacity, plg->count, points)) return 0;
  return !plg->edges || reserve(&plg->edges, &plg->edge_capacity, plg->edge_count, edges) ? 1 : 0;
}

int plg_add_edge(IntersectionPolygon* plg, const int32_t* words, TriRecord* tri, int32_t code) {
  return plg_insert_edge(plg, words, tri, code, plg->edge_count);
}

int plg_insert_edge(IntersectionPolygon* plg, const int32_t* words, TriRecord* tri, int32_t code,
                    int32_t index) {
  if (index < 0 || index > plg->edge_count) return 0;
  if (!grow(&plg->edges, &plg->edge_capacity, plg->edge_count)) return 0;
  std::memmove(plg->edges + index + 1, plg->edges + index,
               sizeof(PolygonEdge) * static_cast<std::size_t>(plg->edge_count - index));
  fill_edge(&plg->edges[index], words, tri, code);
  ++plg->edge_count;
  return 1;
}

int plg_point_set_second(PolygonPoint* pt, const float* v) {
  if (!v) {
    mesh_free(pt->second, 0, nullptr);
    pt->second = nullptr;
    return 1;
  }
  if (!pt->second && !(pt->second = copy_vec(v))) return 0;
  pt->second[0] = v[0];
  pt->second[1] = v[1];
  pt->second[2] = v[2];
  return 1;
}

void plg_remove_point(IntersectionPolygon* plg, int32_t a, TriRecord* tri) {
  int32_t n = plg->count;
  if (a < 0 || a >= n) return;
  bool with_edges = plg->edges != nullptr;
  if (a != 0 && a != n - 1) {
    // Interior point: the two segments at it become one.
    free_point(&plg->points[a]);
    drop_point_slot(plg, a);
    if (with_edges) {
      release_edge_at(plg, a - 1);
      release_edge_at(plg, a);
      drop_edge_slot(plg, a);
      if (tri && a - 1 < plg->edge_count) plg->edges[a - 1].tri = tri;
    }
    return;
  }
  if (!plg_is_closed(plg)) {
    free_point(&plg->points[a]);
    drop_point_slot(plg, a);
    if (with_edges) {
      int32_t e = a == 0 ? 0 : n - 2;
      release_edge_at(plg, e);
      drop_edge_slot(plg, e);
    }
    return;
  }
  if (n <= 4) {
    for (int32_t i = 0; i < n; ++i) free_point(&plg->points[i]);
    for (int32_t i = 0; i < plg->edge_count; ++i) plg_edge_release(&plg->edges[i]);
    plg->count = 0;
    plg->edge_count = 0;
    return;
  }
  // First or last point of a closed polygon: drop both ends and close again
  // with a copy of the new first point. The closing segment keeps the record
  // slot of the former last segment.
  free_point(&plg->points[0]);
  free_point(&plg->points[n - 1]);
  std::memmove(plg->points, plg->points + 1, sizeof(PolygonPoint) * static_cast<std::size_t>(n - 2));
  plg->count = n - 2;
  int32_t ec = plg->edge_count;
  if (with_edges && ec > 0) {
    release_edge_at(plg, 0);
    release_edge_at(plg, ec - 1);
    std::memmove(plg->edges, plg->edges + 1, sizeof(PolygonEdge) * static_cast<std::size_t>(ec - 1));
  }
  const PolygonPoint& first = plg->points[0];
  PolygonPoint& last = plg->points[plg->count];
  fill_point(&last, plg, first.pos, first.second ? copy_vec(first.second) : nullptr, first.code);
  if (first.texcoord) {
    last.texcoord = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
    if (last.texcoord) *last.texcoord = *first.texcoord;
  }
  last.colour = first.colour;
  ++plg->count;
  plg->last_index = plg->count - 1;
  if (with_edges && ec > 0) {
    plg->edge_count = plg->count - 1 < ec - 1 ? plg->count - 1 : ec - 1;
    if (tri && plg->edge_count > 0) plg->edges[plg->edge_count - 1].tri = tri;
  }
}

void plg_remove_last_point(IntersectionPolygon* plg) {
  if (!plg || plg->count == 0) return;
  free_point(&plg->points[plg->count - 1]);
  --plg->count;
  if (plg->edges && plg->edge_count > 0 && plg->edge_count >= plg->count) {
    release_edge_at(plg, plg->edge_count - 1);
    --plg->edge_count;
  }
  plg->last_index = plg->count > 0 ? plg->count - 1 : 0;
}

int plg_is_open(const IntersectionPolygon* plg) {
  if (!plg || plg->count < 2) return 1;
  return points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, 3) ? 0 : 1;
}

int plg_is_closed(const IntersectionPolygon* plg) {
  if (!plg || plg->count <= 2) return 0;
  return points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, 3);
}

// ---- Lists -----------------------------------------------------------------------

IntersectionPolygon* plg_list_new(IntersectionPolygon** out, PolygonNode** list, int32_t kind,
                                  int32_t value, int* err) {
  *out = nullptr;
  auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
  IntersectionPolygon* plg = nullptr;
  if (!node || !plg_new(&plg, 1)) {
    mesh_free(node, 0, nullptr);
    if (err) *err = 1;
    return nullptr;
  }
  plg->kind = kind;
  plg->class_value = value;
  node->polygon = plg;
  PolygonNode** p = list;
  while (*p) p = &(*p)->next;
  *p = node;
  *out = plg;
  return plg;
}

void plg_list_unlink(PolygonNode* node, PolygonNode** list) {
  for (PolygonNode** p = list; *p; p = &(*p)->next)
    if (*p == node) {
      *p = node->next;
      free_node(node);
      return;
    }
}

void plg_list_free(PolygonNode** list) {
  PolygonNode* n = *list;
  *list = nullptr;
  while (n) {
    PolygonNode* next = n->next;
    free_node(n);
    n = next;
  }
}

int plg_list_count(const PolygonNode* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

namespace {

template <class Eq>
bool closed_by(const IntersectionPolygon* p, Eq&& eq) {
  return p->count > 2 && eq(p->points[0].pos, p->points[p->count - 1].pos);
}

template <class Eq>
bool open_by(const IntersectionPolygon* p, Eq&& eq) {
  return p->count < 2 || !eq(p->points[0].pos, p->points[p->count - 1].pos);
}

// Joins open polygons whose ends are equal by eq.
template <class Eq>
int join_open(PolygonNode** list, int with_edges, Eq&& eq) {
  for (PolygonNode* an = *list; an; an = an->next) {
    IntersectionPolygon* a = an->polygon;
    if (!a || a->count == 0) continue;
    // Each sweep goes on after a join instead of starting again; a new sweep
    // runs only when the last one joined something.
    bool joined = true;
    while (joined && !closed_by(a, eq)) {
      joined = false;
      for (PolygonNode* bn = *list; bn && !closed_by(a, eq);) {
        PolygonNode* next = bn->next;
        IntersectionPolygon* b = bn->polygon;
        if (bn == an || !b || b->count == 0 || !open_by(b, eq)) {
          bn = next;
          continue;
        }
        bool edges = with_edges && a->edges && b->edges;
        const float* a_first = a->points[0].pos;
        const float* a_last = a->points[a->count - 1].pos;
        const float* b_first = b->points[0].pos;
        const float* b_last = b->points[b->count - 1].pos;
        bool ok;
        if (eq(a_last, b_first))
          ok = append_from(b, a, 1, edges);
        else if (eq(a_last, b_last))
          ok = append_from(b, a, 2, edges);
        else if (eq(a_first, b_first))
          ok = prepend_from(b, a, 1, edges);
        else if (eq(a_first, b_last))
          ok = prepend_from(b, a, 2, edges);
        else {
          bn = next;
          continue;
        }
        if (!ok) return 0;
        plg_list_unlink(bn, list);
        joined = true;
        bn = next;
      }
    }
  }
  return 1;
}

}  // namespace

int plg_list_join(PolygonNode** list, int with_edges) {
  return join_open(list, with_edges,
                   [](const float* a, const float* b) { return points_equal_tol(a, b, 3) != 0; });
}

int plg_list_join_open_tol(PolygonNode** list, int with_edges, double x) {
  auto eq = [x](const float* a, const float* b) { return points_equal_within(a, b, 3, x) != 0; };
  if (!join_open(list, with_edges, eq)) return 0;
  if (with_edges) return 1;
  for (PolygonNode* n = *list; n; n = n->next) {
    IntersectionPolygon* p = n->polygon;
    if (!p || p->count < 2) continue;
    if (points_equal_tol(p->points[0].pos, p->points[p->count - 1].pos, 3)) continue;
    if (!eq(p->points[0].pos, p->points[p->count - 1].pos)) continue;
    const PolygonPoint first = p->points[0];
    if (!plg_copy_point(&first, p)) return 0;
  }
  return 1;
}

int points_equal_within(const float* a, const float* b, int dims, double x) {
  for (int k = 0; k < dims && k < 3; ++k)
    if (!(std::fabs(double(a[k]) - b[k]) <= x)) return 0;
  return 1;
}

// ---- Measures, boxes and projections ------------------------------------------------

void plg_points_box(const PolygonPoint* points, int32_t count, float* box) {
  box_init_empty(box);
  if (!points) return;
  for (int32_t i = 0; i < count; ++i) box_add_point(box, points[i].pos);
}

double plg_length(const IntersectionPolygon* plg) {
  double s = 0.0;
  if (!plg || !plg->points) return s;
  for (int32_t i = 1; i < plg->count; ++i) {
    const float* a = plg->points[i - 1].pos;
    const float* b = plg->points[i].pos;
    const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1], dz = double(b[2]) - a[2];
    s += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return s;
}

double plg_list_length(const PolygonNode* list) {
  double s = 0.0;
  for (; list; list = list->next) s += plg_length(list->polygon);
  return s;
}

double plg_projected_area(const IntersectionPolygon* plg, int axis) {
  if (!plg || !plg->points || plg->count < 4 || axis < 0 || axis > 2) return 0.0;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  // Shoelace sum relative to the first point, which keeps far-off polygons exact.
  const float* o = plg->points[0].pos;
  double twice = 0.0;
  for (int32_t i = 0; i < plg->count; ++i) {
    const float* a = plg->points[i].pos;
    const float* b = plg->points[(i + 1) % plg->count].pos;
    const double au = double(a[u]) - o[u], av = double(a[v]) - o[v];
    const double bu = double(b[u]) - o[u], bv = double(b[v]) - o[v];
    twice += au * bv - bu * av;
  }
  return std::fabs(twice) / 2.0;
}

float plg_point_coord_u(const PolygonPoint* pt, int axis) {
  if (!pt || axis < 0 || axis > 5) return 0.0f;
  return pt->pos[(axis % 3 + 1) % 3];
}

float plg_point_coord_v(const PolygonPoint* pt, int axis) {
  if (!pt || axis < 0 || axis > 5) return 0.0f;
  return pt->pos[(axis % 3 + 2) % 3];
}

PointTexCoord* plg_set_point_uv(IntersectionPolygon* plg, const float* uv, int32_t texture) {
  if (!plg || plg->count < 1 || !uv) return nullptr;
  PolygonPoint& pt = plg->points[plg->count - 1];
  if (!pt.texcoord) {
    pt.texcoord = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
    if (!pt.texcoord) return nullptr;
  }
  pt.texcoord->tag = texture;
  pt.texcoord->u = uv[0];
  pt.texcoord->v = uv[1];
  return pt.texcoord;
}

// ---- Triangulation ------------------------------------------------------------------

namespace {

struct EarNode {
  double u, v;       // in-plane coordinates relative to the first point
  int32_t src;       // point index in the polygon
  int prev, next;
  bool alive;
  bool convex;
  uint32_t version;  // raised whenever a neighbour changes
};

struct EarKey {
  double len2;
  int node;
  uint32_t version;
  // Shortest diagonal first, then the lower node.
  bool operator<(const EarKey& o) const {
    if (len2 != o.len2) return len2 > o.len2;
    return node > o.node;
  }
};

double orient2(const EarNode& a, const EarNode& b, const EarNode& c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

bool same_uv(const EarNode& a, const EarNode& b) { return a.u == b.u && a.v == b.v; }

std::size_t g_indexed_from = 64;  // corners from which the blockers are indexed
bool g_needle_boxes = true;       // needles search a box of their own too

// The corners of a polygon in the plane, in a tree of boxes over their fixed
// places, with the number of flagged corners below each box: the flagged
// corners in a box are found without a look at the others.
class CornerTree {
 public:
  void build(const std::vector<EarNode>& n) {
    const auto m = static_cast<uint32_t>(n.size());
    order_.resize(m);
    for (uint32_t i = 0; i < m; ++i) order_[i] = i;
    flagged_.assign(m, 0);
    at_.assign(m, 0);
    boxes_.clear();
    counts_.clear();
    add(n, 1, 0, m);
    for (uint32_t k = 0; k < m; ++k) at_[order_[k]] = k;
  }

  // Flags or unflags corner i.
  void set(int i, bool on) {
    if (flagged_[i] == on) return;
    flagged_[i] = on;
    const uint32_t at = at_[i];
    uint32_t node = 1, lo = 0, hi = static_cast<uint32_t>(order_.size());
    for (;;) {
      counts_[node] += on ? 1 : -1;
      if (hi - lo <= kLeaf) return;
      const uint32_t mid = lo + (hi - lo) / 2;
      if (at < mid) {
        node = 2 * node;
        hi = mid;
      } else {
        node = 2 * node + 1;
        lo = mid;
      }
    }
  }

  // Whether hit(i) holds for a flagged corner i in the box (umin, vmin,
  // umax, vmax), or in the whole plane without a box.
  template <class Hit>
  bool any(const double* box, Hit&& hit) const {
    struct Part {
      uint32_t node, lo, hi;
    };
    Part stack[64];
    int top = 0;
    stack[top++] = {1, 0, static_cast<uint32_t>(order_.size())};
    while (top > 0) {
      const Part p = stack[--top];
      if (counts_[p.node] == 0) continue;
      const double* b = &boxes_[4 * std::size_t(p.node)];
      if (box && (b[0] > box[2] || b[2] < box[0] || b[1] > box[3] || b[3] < box[1])) continue;
      if (p.hi - p.lo <= kLeaf) {
        for (uint32_t k = p.lo; k < p.hi; ++k)
          if (flagged_[order_[k]] && hit(static_cast<int>(order_[k]))) return true;
        continue;
      }
      const uint32_t mid = p.lo + (p.hi - p.lo) / 2;
      stack[top++] = {2 * p.node + 1, mid, p.hi};
      stack[top++] = {2 * p.node, p.lo, mid};
    }
    return false;
  }

 private:
  static constexpr uint32_t kLeaf = 8;

  static double key(const EarNode& e, bool along_u) {
    const double x = along_u ? e.u : e.v;
    return std::isnan(x) ? INFINITY : x;
  }

  // Node `node` over order_[lo, hi): its box, then its halves split at the
  // middle along the longer side.
  void add(const std::vector<EarNode>& n, uint32_t node, uint32_t lo, uint32_t hi) {
    if (boxes_.size() < 4 * (std::size_t(node) + 1)) {
      boxes_.resize(4 * (std::size_t(node) + 1), 0.0);
      counts_.resize(std::size_t(node) + 1, 0);
    }
    double* b = &boxes_[4 * std::size_t(node)];
    b[0] = b[1] = INFINITY;
    b[2] = b[3] = -INFINITY;
    for (uint32_t k = lo; k < hi; ++k) {
      const EarNode& e = n[order_[k]];
      // A corner off the plane's numbers is in every box.
      const double u0 = std::isnan(e.u) ? -INFINITY : e.u, u1 = std::isnan(e.u) ? INFINITY : e.u;
      const double v0 = std::isnan(e.v) ? -INFINITY : e.v, v1 = std::isnan(e.v) ? INFINITY : e.v;
      b[0] = std::min(b[0], u0);
      b[1] = std::min(b[1], v0);
      b[2] = std::max(b[2], u1);
      b[3] = std::max(b[3], v1);
    }
    if (hi - lo <= kLeaf) return;
    const bool along_u = !(b[3] - b[1] > b[2] - b[0]);
    const uint32_t mid = lo + (hi - lo) / 2;
    std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi,
                     [&](uint32_t x, uint32_t y) {
                       const double a = key(n[x], along_u), c = key(n[y], along_u);
                       return a < c || (a == c && x < y);
                     });
    add(n, 2 * node, lo, mid);
    add(n, 2 * node + 1, mid, hi);
  }

  std::vector<uint32_t> order_;   // corners by place
  std::vector<uint32_t> at_;      // a corner's place in order_
  std::vector<uint8_t> flagged_;  // by corner
  std::vector<double> boxes_;     // four per node
  std::vector<int32_t> counts_;   // flagged corners below a node
};

class EarClipper {
 public:
  EarClipper(const IntersectionPolygon* plg, std::vector<EarNode>& nodes, double sign)
      : plg_(plg), n_(nodes), sign_(sign) {}

  // Whether the corner turns the polygon's way by more than rounding.
  bool turns(int i) const {
    const EarNode& a = n_[n_[i].prev];
    const EarNode& b = n_[i];
    const EarNode& c = n_[n_[i].next];
    const double t = orient2(a, b, c) * sign_;
    const double la = std::hypot(b.u - a.u, b.v - a.v), lc = std::hypot(c.u - b.u, c.v - b.v);
    return t > 1e-12 * la * lc;
  }

  // A convex corner whose triangle holds no other non-convex corner.
  bool is_ear(int i) {
    if (!n_[i].convex) return false;
    const EarNode& a = n_[n_[i].prev];
    const EarNode& b = n_[i];
    const EarNode& c = n_[n_[i].next];
    auto blocks = [&](int q) {
      if (q == i || q == n_[i].prev || q == n_[i].next) return false;
      const EarNode& p = n_[q];
      if (same_uv(p, a) || same_uv(p, b) || same_uv(p, c)) return false;
      return orient2(a, b, p) * sign_ >= 0.0 && orient2(b, c, p) * sign_ >= 0.0 &&
             orient2(c, a, p) * sign_ >= 0.0;
    };
    if (indexed_) {
      double box[4];
      const bool boxed = near_box(a, b, c, box) || (g_needle_boxes && needle_box(a, b, c, box));
      return !tree_.any(boxed ? box : nullptr, blocks);
    }
    std::size_t keep = 0;
    bool ear = true;
    for (std::size_t k = 0; k < blockers_.size(); ++k) {
      const int q = blockers_[k];
      if (!n_[q].alive || n_[q].convex) continue;
      blockers_[keep++] = q;
      if (ear && blocks(q)) ear = false;
    }
    blockers_.resize(keep);
    return ear;
  }

  double diagonal_len2(int i) const {
    const float* a = plg_->points[n_[n_[i].prev].src].pos;
    const float* c = plg_->points[n_[n_[i].next].src].pos;
    return point_distance_sq(a, c, 3);
  }

  void refresh(int i) {
    const bool was = n_[i].convex;
    n_[i].convex = turns(i);
    if (indexed_)
      tree_.set(i, !n_[i].convex);
    else if (was && !n_[i].convex)
      blockers_.push_back(i);
    ++n_[i].version;
    if (is_ear(i)) heap_.push({diagonal_len2(i), i, n_[i].version});
  }

  void start(int count) {
    indexed_ = static_cast<std::size_t>(count) >= g_indexed_from;
    if (indexed_) tree_.build(n_);
    for (int i = 0; i < count; ++i) {
      n_[i].convex = turns(i);
      if (n_[i].convex) continue;
      if (indexed_)
        tree_.set(i, true);
      else
        blockers_.push_back(i);
    }
    for (int i = 0; i < count; ++i)
      if (is_ear(i)) heap_.push({diagonal_len2(i), i, n_[i].version});
  }

  // Every live corner examined again (after the queue ran dry).
  void rescan(int first) {
    int i = first;
    do {
      if (is_ear(i)) heap_.push({diagonal_len2(i), i, n_[i].version});
      i = n_[i].next;
    } while (i != first);
  }

  bool pop(EarKey* key) {
    while (!heap_.empty()) {
      EarKey k = heap_.top();
      heap_.pop();
      if (!n_[k.node].alive || n_[k.node].version != k.version) continue;
      *key = k;
      return true;
    }
    return false;
  }

  void clip(int i) {
    const int a = n_[i].prev, c = n_[i].next;
    n_[i].alive = false;
    if (indexed_) tree_.set(i, false);
    n_[a].next = c;
    n_[c].prev = a;
    refresh(a);
    refresh(c);
  }

 private:
  // The box outside which no point passes the three side tests of the
  // convex triangle abc in rounded arithmetic: a point at distance d from
  // the triangle is at least d sin(x/2) outside one side's line (x its
  // smallest angle), far more than the rounding of that side's test while
  // the sine is not tiny. false (search everywhere) for a needle.
  static bool near_box(const EarNode& a, const EarNode& b, const EarNode& c, double* box) {
    const double lab = std::hypot(b.u - a.u, b.v - a.v), lbc = std::hypot(c.u - b.u, c.v - b.v),
                 lca = std::hypot(a.u - c.u, a.v - c.v);
    const double twice = std::fabs(orient2(a, b, c));
    const double l1 = std::max({lab, lbc, lca});
    const double l2 = lab + lbc + lca - l1 - std::min({lab, lbc, lca});
    // sin(x/2) >= sin(x)/2 >= twice / (2 l1 l2).
    if (!(twice >= 4e-6 * l1 * l2) || !std::isfinite(twice) || !std::isfinite(l1 * l2))
      return false;
    const double w = 2e-6 * l1;
    box[0] = std::min({a.u, b.u, c.u}) - w;
    box[1] = std::min({a.v, b.v, c.v}) - w;
    box[2] = std::max({a.u, b.u, c.u}) + w;
    box[3] = std::max({a.v, b.v, c.v}) + w;
    return true;
  }

  // The same for a needle, with the rounding bounded tightly: a side test
  // xy' - yx' of a point p with the side's first corner q errs by at most
  // 4.01 2^-53 (|x y'| + |y x'|) <= g |side| |p - q| (g = 1e-15), so a point
  // that passes it is at most g |p - q| <= g (d + l1) outside the side's line
  // (d its distance from the triangle); one side has it d s outside
  // (s <= sin(x/2)), so d <= g l1 / (s - g). The box is the triangle's widened
  // by that (and by the rounding of its own bounds); false when s is too small.
  static bool needle_box(const EarNode& a, const EarNode& b, const EarNode& c, double* box) {
    constexpr double g = 1e-15;
    const double lab = std::hypot(b.u - a.u, b.v - a.v), lbc = std::hypot(c.u - b.u, c.v - b.v),
                 lca = std::hypot(a.u - c.u, a.v - c.v);
    const double l1 = std::max({lab, lbc, lca});
    const double l2 = lab + lbc + lca - l1 - std::min({lab, lbc, lca});
    // The computed area errs by at most g l1 l2; 0.49 covers the rest.
    const double s = 0.49 * (std::fabs(orient2(a, b, c)) / (l1 * l2)) - g;
    if (!(s > 4.0 * g) || !std::isfinite(s) || !std::isfinite(l1)) return false;
    const double reach = std::max({std::fabs(a.u), std::fabs(a.v), std::fabs(b.u), std::fabs(b.v),
                                   std::fabs(c.u), std::fabs(c.v)});
    const double w = 1.01 * g * l1 / (s - g) + g * (reach + l1);
    if (!std::isfinite(w)) return false;
    box[0] = std::min({a.u, b.u, c.u}) - w;
    box[1] = std::min({a.v, b.v, c.v}) - w;
    box[2] = std::max({a.u, b.u, c.u}) + w;
    box[3] = std::max({a.v, b.v, c.v}) + w;
    return true;
  }

  const IntersectionPolygon* plg_;
  std::vector<EarNode>& n_;
  double sign_;
  bool indexed_ = false;
  std::vector<int> blockers_;  // list mode: corners that were non-convex when last seen
  CornerTree tree_;            // indexed mode: the live non-convex corners flagged
  std::priority_queue<EarKey> heap_;
};

}  // namespace

bool plg_emit_triangle(const IntersectionPolygon* plg, const int32_t idx[3], TriCell** list,
                       MeshContext* ctx) {
  TopoTriangle* t = nullptr;
  int err = 0;
  if (!toptri_new(&t, &err)) return false;
  bool textured = true;
  for (int k = 0; k < 3; ++k) {
    const PolygonPoint& p = plg->points[idx[k]];
    t->v[k]->x = p.pos[0];
    t->v[k]->y = p.pos[1];
    t->v[k]->z = p.pos[2];
    toptri_set_rgb(t, k, p.colour);
    if (!p.texcoord) textured = false;
  }
  if (textured) {
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    if (!toptri_tex(t)) {
      toptri_addref(t);
      toptri_release(t);
      return false;
    }
    const int32_t tag = plg->points[idx[0]].texcoord->tag;
    toptri_tex(t)->texture = tag;
    for (int k = 0; k < 3; ++k) {
      const PointTexCoord* tc = plg->points[idx[k]].texcoord;
      if (tc->tag != tag) toptri_tex(t)->texture = -1;
      toptri_tex(t)->uv[2 * k] = tc->u;
      toptri_tex(t)->uv[2 * k + 1] = tc->v;
    }
  }
  TriCell* cell = trilist_push_topo(t, nullptr, list, &err, ctx);
  if (!cell) {
    toptri_addref(t);
    toptri_release(t);
    return false;
  }
  float* box = cell->tri->box;
  toptri_box(t, box);
  box_widen(box, point_tolerance);
  return true;
}

void plg_triangulate_index_from(std::size_t n) { g_indexed_from = n; }

void plg_triangulate_needle_boxes(bool on) { g_needle_boxes = on; }

int plg_triangulate(const IntersectionPolygon* plg, int* tri_count, int axis, double max_edge,
                    TriCell** list, MeshContext* ctx, int* refusal) {
  if (tri_count) *tri_count = 0;
  if (refusal) *refusal = 0;
  auto refuse = [refusal](int code) {
    if (refusal) *refusal = code;
    return 0;
  };
  if (!plg || !plg->points || plg->count < 1) return 1;
  if (axis < 0 || axis > 5 || !list) return refuse(PLG_TRI_INCONSISTENT);
  axis %= 3;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  // Corners: points that coincide in (u, v) with the one before are left out.
  auto same = [&](int32_t a, int32_t b) {
    return plg->points[a].pos[u] == plg->points[b].pos[u] &&
           plg->points[a].pos[v] == plg->points[b].pos[v];
  };
  int32_t n = plg->count;
  if (n > 1 && same(0, n - 1)) --n;
  std::vector<EarNode> nodes;
  try {
    nodes.reserve(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const float* o = plg->points[0].pos;
  for (int32_t i = 0; i < n; ++i) {
    const float* p = plg->points[i].pos;
    if (!nodes.empty() && same(nodes.back().src, i)) continue;
    nodes.push_back(EarNode{double(p[u]) - o[u], double(p[v]) - o[v], i, 0, 0, true, false, 0});
  }
  while (nodes.size() > 1 && same(nodes.back().src, nodes[0].src)) nodes.pop_back();
  const int m = static_cast<int>(nodes.size());
  if (m < 3) return 1;
  double twice = 0.0;
  for (int i = 0; i < m; ++i) {
    const EarNode& a = nodes[i];
    const EarNode& b = nodes[(i + 1) % m];
    twice += a.u * b.v - b.u * a.v;
    nodes[i].prev = (i + m - 1) % m;
    nodes[i].next = (i + 1) % m;
  }
  if (!(std::fabs(twice) > 0.0) || !std::isfinite(twice)) return refuse(PLG_TRI_INCONSISTENT);
  const double sign = twice > 0.0 ? 1.0 : -1.0;
  const double limit2 = max_edge > 0.0 ? max_edge * max_edge : -1.0;
  int made = 0;
  try {
    EarClipper clipper(plg, nodes, sign);
    clipper.start(m);
    int left = m, any = 0;
    bool rescanned = false;
    while (left > 3) {
      EarKey key;
      if (!clipper.pop(&key)) {
        if (rescanned) return refuse(PLG_TRI_INCONSISTENT);
        clipper.rescan(any);
        rescanned = true;
        continue;
      }
      rescanned = false;
      if (limit2 >= 0.0 && key.len2 > limit2) return refuse(PLG_TRI_EDGE_TOO_LONG);
      const int i = key.node;
      const int a = nodes[i].prev, c = nodes[i].next;
      // Clockwise seen from the positive axis.
      int32_t idx[3] = {nodes[a].src, nodes[i].src, nodes[c].src};
      if (sign > 0.0) std::swap(idx[1], idx[2]);
      if (!plg_emit_triangle(plg, idx, list, ctx)) return 0;
      if (tri_count) *tri_count = ++made;
      clipper.clip(i);
      any = a;
      --left;
    }
    // The last three corners.
    const int b = nodes[any].next, c = nodes[b].next;
    // Its edges are polygon edges or diagonals made before.
    int32_t idx[3] = {nodes[any].src, nodes[b].src, nodes[c].src};
    if (orient2(nodes[any], nodes[b], nodes[c]) > 0.0) std::swap(idx[1], idx[2]);
    if (!plg_emit_triangle(plg, idx, list, ctx)) return 0;
    if (tri_count) *tri_count = ++made;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// ---- Order, lists and copies ---------------------------------------------------------

void plg_reverse(IntersectionPolygon* plg) {
  if (!plg || !plg->points) return;
  for (int32_t i = 0, j = plg->count - 1; i < j; ++i, --j) std::swap(plg->points[i], plg->points[j]);
}

void plg_list_purge(PolygonNode** list) {
  PolygonNode** p = list;
  while (*p) {
    PolygonNode* n = *p;
    if (n->polygon && n->polygon->kind == PLG_PURGE) {
      *p = n->next;
      free_node(n);
    } else {
      p = &n->next;
    }
  }
}

IntersectionPolygon* plg_list_push_new(PolygonNode** list, int with_edges, int32_t value,
                                       int* err) {
  auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
  IntersectionPolygon* plg = nullptr;
  if (!node || !plg_new(&plg, with_edges)) {
    mesh_free(node, 0, nullptr);
    if (err) *err = 1;
    return nullptr;
  }
  plg->class_value = value;
  node->polygon = plg;
  node->next = *list;
  *list = node;
  return plg;
}

void plg_list_forget_triangle(PolygonNode* list, const TriRecord* rec) {
  for (; list; list = list->next) {
    IntersectionPolygon* p = list->polygon;
    if (!p || !p->edges) continue;
    const int32_t n = std::min(p->edge_count, p->count - 1);
    for (int32_t i = 0; i < n; ++i)
      if (p->edges[i].tri == rec) p->edges[i].tri = nullptr;
  }
}

int plg_list_close_all(PolygonNode* list) {
  for (; list; list = list->next) {
    IntersectionPolygon* p = list->polygon;
    if (!p || p->count < 1) continue;
    if (p->count > 1 && points_equal_tol(p->points[0].pos, p->points[p->count - 1].pos, 3)) continue;
    const PolygonPoint first = p->points[0];  // the record moves when the array grows
    if (!plg_copy_point(&first, p)) return 0;
    p->points[p->count - 1].colour = p->points[0].colour;
  }
  return 1;
}

int plg_copy_point(const PolygonPoint* src, IntersectionPolygon* dst) {
  return copy_point(*src, dst, false) ? 1 : 0;
}

int plg_copy_into(const IntersectionPolygon* src, IntersectionPolygon* dst, int* err) {
  dst->kind = src->kind;
  const bool edges = src->edges && dst->edges;
  for (int32_t i = 0; i < src->count; ++i) {
    const bool first = dst->count == 0;
    if (!copy_point(src->points[i], dst, false) ||
        (edges && i > 0 && !first && !copy_edge(src, i - 1, dst, false))) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}

int plg_append_whole(const IntersectionPolygon* src, IntersectionPolygon* dst, int order) {
  const int32_t n = src->count;
  for (int32_t k = 0; k < n; ++k)
    if (!copy_point(src->points[order == 1 ? k : n - 1 - k], dst, false)) return 0;
  return 1;
}

int plg_append_from(const IntersectionPolygon* src, IntersectionPolygon* dst, int end,
                    int with_edges) {
  return append_from(src, dst, end, with_edges && src->edges && dst->edges) ? 1 : 0;
}

int plg_prepend_from(const IntersectionPolygon* src, IntersectionPolygon* dst, int end,
                     int with_edges) {
  return prepend_from(src, dst, end, with_edges && src->edges && dst->edges) ? 1 : 0;
}

int plg_from_triangle(const TopoTriangle* t, IntersectionPolygon* plg, int* err) {
  for (int k = 0; k < 4; ++k) {
    const int c = k % 3;
    PolygonPoint* p = plg_add_point(plg, vertex_point(t->v[c]), t->normal, 6 + c);
    if (!p) {
      if (err) *err = 1;
      return 0;
    }
    p->colour = toptri_rgb(t)[c];
    if (toptri_tex(t)) {
      const float uv[2] = {toptri_tex(t)->uv[2 * c], toptri_tex(t)->uv[2 * c + 1]};
      if (!plg_set_point_uv(plg, uv, toptri_tex(t)->texture)) {
        if (err) *err = 1;
        return 0;
      }
    }
  }
  return 1;
}

// ---- Projection-axis coordinates -------------------------------------------------------

namespace {
int axis_slot(int axis, int shift) { return (axis % 3 + shift) % 3; }
}  // namespace

float pt_axis_u(const float* p, int axis) {
  return axis >= 0 && axis <= 5 ? p[axis_slot(axis, 1)] : 0.0f;
}
float pt_axis_v(const float* p, int axis) {
  return axis >= 0 && axis <= 5 ? p[axis_slot(axis, 2)] : 0.0f;
}
void pt_set_axis_u(float* p, int axis, float value) {
  if (axis >= 0 && axis <= 5) p[axis_slot(axis, 1)] = value;
}
void pt_set_axis_v(float* p, int axis, float value) {
  if (axis >= 0 && axis <= 5) p[axis_slot(axis, 2)] = value;
}
void pt_set_axis_w(float* p, int axis, float value) {
  if (axis >= 0 && axis <= 5) p[axis_slot(axis, 0)] = value;
}
void plg_set_axis_u(PolygonPoint* pt, int axis, float value) { pt_set_axis_u(pt->pos, axis, value); }
void plg_set_axis_v(PolygonPoint* pt, int axis, float value) { pt_set_axis_v(pt->pos, axis, value); }
void plg_set_axis_w(IntersectionPolygon* plg, int axis, float value) {
  if (!plg) return;
  for (int32_t i = 0; i < plg->count; ++i) pt_set_axis_w(plg->points[i].pos, axis, value);
}

// ---- Copies, ranges, cleaning and measures ---------------------------------------------

int plg_new_reporting(IntersectionPolygon** out, int with_edges, int* err) {
  if (plg_new(out, with_edges)) return 1;
  if (err) *err = 1;
  return 0;
}

int plg_list_copy(const PolygonNode* list, PolygonNode** target, int* err) {
  PolygonNode** tail = target;
  while (*tail) tail = &(*tail)->next;
  for (; list; list = list->next) {
    const IntersectionPolygon* src = list->polygon;
    if (!src) continue;
    auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
    IntersectionPolygon* p = nullptr;
    if (!node || !plg_new(&p, src->edges != nullptr)) {
      mesh_free(node, 0, nullptr);
      if (err) *err = 1;
      return 0;
    }
    node->polygon = p;
    *tail = node;
    tail = &node->next;
    if (!plg_copy_into(src, p, err)) return 0;
  }
  return 1;
}

int plg_append_range(const IntersectionPolygon* src, IntersectionPolygon* dst, int32_t a,
                     int32_t b) {
  for (int32_t i = std::max(a, 0); i <= b && i < src->count; ++i)
    if (!copy_point(src->points[i], dst, false)) return 0;
  return 1;
}

void plg_drop_interior_point(IntersectionPolygon* plg, int32_t index, int with_edges,
                             MeshContext* ctx) {
  if (index <= 0 || index >= plg->count - 1) return;
  free_point(&plg->points[index]);
  drop_point_slot(plg, index);
  if (with_edges && plg->edges && index - 1 < plg->edge_count) {
    PolygonEdge& e = plg->edges[index - 1];
    if (e.tri && ctx && ctx->tree) tree_remove_triangle(e.tri, ctx);
    plg_edge_release(&e);
    drop_edge_slot(plg, index - 1);
  }
}

int plg_remove_duplicate_points(IntersectionPolygon* plg, int with_edges, int* err,
                                MeshContext* ctx) {
  (void)err;
  int32_t i = 0;
  while (plg->count != 0 && i < plg->count - 2) {
    if (points_equal_tol(plg->points[i].pos, plg->points[i + 1].pos, 3))
      plg_drop_interior_point(plg, i + 1, with_edges, ctx);
    else
      ++i;
  }
  return 1;
}

void plg_centroid(const IntersectionPolygon* plg, float* out) {
  double s[3] = {0, 0, 0};
  for (int32_t i = 0; i < plg->count; ++i)
    for (int a = 0; a < 3; ++a) s[a] += plg->points[i].pos[a];
  for (int a = 0; a < 3; ++a)
    out[a] = plg->count > 0 ? static_cast<float>(s[a] / plg->count) : 0.0f;
}

void plg_project_2d(const IntersectionPolygon* plg, int axis, float* uv) {
  for (int32_t i = 0; i < plg->count; ++i) {
    uv[2 * i] = plg_point_coord_u(&plg->points[i], axis);
    uv[2 * i + 1] = plg_point_coord_v(&plg->points[i], axis);
  }
}

int plg_list_project_2d(const PolygonNode* list, int axis, std::vector<std::vector<float>>* out,
                        int* err) {
  try {
    out->clear();
    for (; list; list = list->next) {
      const IntersectionPolygon* p = list->polygon;
      out->emplace_back(2 * std::size_t(p ? p->count + 1 : 1), 0.0f);
      if (p) plg_project_2d(p, axis, out->back().data());
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}
