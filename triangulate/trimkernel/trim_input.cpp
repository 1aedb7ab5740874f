#include "triangulate/trimkernel/trim_input.h"

#include <cmath>
#include <cstring>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/surfdomain.h"
#include "util/utilmem.h"

namespace trimk {

namespace {

// A block of n records from mm_malloc, freed when it goes.
template <class T>
struct Block {
  T* data = nullptr;
  explicit Block(int32_t n) {
    if (n > 0) data = static_cast<T*>(mm_malloc(static_cast<size_t>(n) * sizeof(T)));
  }
  ~Block() { mm_free(data); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

constexpr double kFractions[] = {0.5, 0.3, 0.7, 0.85, 0.15};
// Segments shorter than 2^-40 in (u, v) are not split (squared: 2^-80).
constexpr double kShortestSplit2 = 8.271806125530277e-25;

// Points kept by the simplification on a surface with a pole or a seam.
struct Keep {
  SurfaceDomain* domain = nullptr;  // null: keep nothing
};

bool keep_point(const Keep& keep, TrimUV* pts, int32_t n, int32_t k) {
  if (!keep.domain) return false;
  double p[2] = {pts[k].u, pts[k].v};
  if (snap_point_to_corner(keep.domain->bounds, p)) {
    pts[k] = {p[0], p[1]};
    return true;
  }
  auto degenerate = [&](int32_t j) {
    double q[2] = {pts[j].u, pts[j].v};
    return point_on_pole_or_seam(keep.domain, q) != 0;
  };
  if (!degenerate(k)) return false;
  return (k + 1 < n && !degenerate(k + 1)) || (k > 0 && !degenerate(k - 1));
}

// Removes the points c to i - 2 between anchor c - 1 and the last good end
// i - 1 (those to be kept stay); the new point count.
int32_t remove_run(const Keep& keep, TrimUV* pts, TrimVec* xyz, int32_t n, int32_t c,
                   int32_t i) {
  int32_t w = c;
  for (int32_t k = c; k < n; ++k) {
    const bool drop = k <= i - 2 && !keep_point(keep, pts, n, k);
    if (drop) continue;
    pts[w] = pts[k];
    xyz[w] = xyz[k];
    ++w;
  }
  return w;
}

// Drops points whose 3D images lie within the tolerance of the chord
// between their neighbours that are kept; the new count.
int32_t simplify(const Keep& keep, TrimUV* pts, TrimVec* xyz, int32_t n, double tol2) {
  int32_t c = 1;
  while (n - c + 1 > 3) {
    int32_t i = c + 1;
    for (; i < n; ++i) {
      const TrimSegment chord{xyz[c - 1], xyz[i]};
      bool good = true;
      for (int32_t k = c; k < i && good; ++k)
        good = trim_vec_segment_distance2(xyz[k], chord) <= tol2;
      if (!good) break;
    }
    n = remove_run(keep, pts, xyz, n, c, i);
    ++c;
  }
  return n;
}

}  // namespace

// ---- point lists ---------------------------------------------------------------

int trim_point_list_reserve(TrimPointList* list, int32_t n) {
  if (n <= 0 || list->capacity >= list->count + n) return 1;
  const int32_t capacity = list->capacity + (n == 1 ? 17 : n);
  auto* items = static_cast<TrimUV*>(mm_realloc(list->items, list->capacity * sizeof(TrimUV),
                                                capacity * sizeof(TrimUV)));
  if (!items) return 0;
  list->items = items;
  list->capacity = capacity;
  return 1;
}

int trim_point_list_push(TrimPointList* list, double u, double v) {
  if (!trim_point_list_reserve(list, 1)) return 0;
  list->items[list->count++] = {u, v};
  return 1;
}

int trim_point_list_insert(TrimPointList* list, int32_t i, double u, double v) {
  if (i < 0 || i > list->count) return 0;
  if (!trim_point_list_reserve(list, 1)) return 0;
  std::memmove(list->items + i + 1, list->items + i,
               static_cast<size_t>(list->count - i) * sizeof(TrimUV));
  list->items[i] = {u, v};
  ++list->count;
  return 1;
}

void trim_point_list_free(TrimPointList* list) {
  if (!list || list->capacity == 0) return;
  mm_free(list->items);
  *list = TrimPointList{};
}

// ---- refinement ------------------------------------------------------------------

int trim_refine_loop_points(TrimContext* context, int32_t surface, TrimPointList* list,
                            double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) return 0;
  const double t2 = tolerance * tolerance;
  int32_t i = 0;
  while (i < list->count - 1) {
    const TrimUV a = list->items[i], b = list->items[i + 1];
    TrimSegment chord;
    if (!trim_evaluate_segment(context, surface, {a, b}, &chord)) return 0;
    bool split = false;
    if (trim_uv_distance2(a, b) >= kShortestSplit2) {
      for (double f : kFractions) {
        TrimVec q;
        const TrimUV s{a.u + f * (b.u - a.u), a.v + f * (b.v - a.v)};
        if (trim_evaluate(context, surface, s, &q) && trim_vec_segment_distance2(q, chord) > t2) {
          split = true;
          break;
        }
      }
    }
    if (!split) {
      ++i;
      continue;
    }
    const TrimUV m = trim_uv_mid(a, b);
    if (!trim_point_list_insert(list, i + 1, m.u, m.v)) return 0;
  }
  return 1;
}

// ---- loops -------------------------------------------------------------------------

int32_t trim_add_loop(TrimContext* context, SurfaceDomain* surface_domain, int32_t surface,
                      int32_t n, const TrimUV* points, const TrimVec* xyz) {
  if (n < 2 || !points) return 0;
  const TrimOptions& o = context->options;
  const bool no_xyz = o.flags & kTrimNoXYZ;

  // Consecutive equal points go (the 3D points with them).
  Block<TrimUV> pts(n);
  Block<TrimVec> pos(n);
  if (!pts.data || !pos.data) return 0;
  int32_t m = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (m > 0 && trim_uv_equal(points[k], pts.data[m - 1])) continue;
    pts.data[m] = points[k];
    if (xyz) pos.data[m] = xyz[k];
    ++m;
  }
  if (m < 2) return 0;
  if (!xyz)
    for (int32_t k = 0; k < m; ++k)
      if (!trim_evaluate(context, surface, pts.data[k], &pos.data[k])) return 0;

  bool simplified = false;
  if (o.flags & kTrimSimplify) {
    Keep keep;
    if (surface_domain && analyse_surface_domain(surface_domain)) keep.domain = surface_domain;
    const int32_t before = m;
    m = simplify(keep, pts.data, pos.data, m, o.simplify_tol * o.simplify_tol);
    if (m < 2) return 0;
    simplified = m < before;
  }

  const int32_t id = trim_alloc_loop(context);
  if (!id) return 0;
  TrimLoop* loop = trim_loop(context, id);
  const TrimUV first = pts.data[0], last = pts.data[m - 1];
  const bool closed =
      std::fabs(first.u - last.u) <= kTrimCloseTol && std::fabs(first.v - last.v) <= kTrimCloseTol;
  loop->list.closed = closed ? 1 : 0;
  if (!trim_vertex_list_init(context, &loop->list, m, no_xyz)) {
    loop->list = TrimVertexList{};
    trim_release_loop_slot(context, id);
    return 0;
  }
  if (simplified) loop->flags |= kLoopSimplified;
  trim_box_set_empty(&loop->box);
  trim_box_set_empty(&loop->uvbox);
  const int32_t vertices = closed ? m - 1 : m;
  for (int32_t k = 0; k < vertices; ++k) {
    TrimUVPoint* p = loop->list.entries[k].point;
    p->uv = pts.data[k];
    p->loop = id;
    trim_box_add_uv(&loop->uvbox, p->uv);
    if (no_xyz) continue;
    p->xyz->pos = pos.data[k];
    // The point was made with two free user slots: this cannot fail.
    trim_xyz_add_user(p->xyz, id, p);
    trim_box_add_point(&loop->box, p->xyz->pos);
  }
  loop->surface = surface;
  ++context->slots.live;
  trim_box_set_empty(&context->box);
  return id;
}

}  // namespace trimk
