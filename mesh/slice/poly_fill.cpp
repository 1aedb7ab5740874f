#include "mesh/slice/poly_fill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <set>
#include <tuple>

#include "mesh/holes.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

struct D3 {
  double x, y, z;
};
D3 d3(const float* p) { return {p[0], p[1], p[2]}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void set_err(int* err) {
  if (err) *err = 1;
}

bool within_tol(const float* a, const float* b) {
  return point_distance(a, b, 3) <= static_cast<double>(point_tolerance);
}

// Corners of a closed polygon: point indexes, repeats of the corner before
// and a last point repeating the first left out.
std::vector<int32_t> corners_of(const IntersectionPolygon* plg) {
  std::vector<int32_t> c;
  c.reserve(static_cast<std::size_t>(plg->count));
  for (int32_t i = 0; i < plg->count; ++i)
    if (c.empty() || !within_tol(plg->points[c.back()].pos, plg->points[i].pos)) c.push_back(i);
  while (c.size() > 1 && within_tol(plg->points[c.back()].pos, plg->points[c.front()].pos))
    c.pop_back();
  return c;
}

// Newell normal of the corners (not normalised): it points to where the
// polygon runs counter-clockwise.
D3 newell_normal(const IntersectionPolygon* plg, const std::vector<int32_t>& c) {
  D3 n{0, 0, 0};
  const std::size_t m = c.size();
  for (std::size_t k = 0; k < m; ++k) {
    const float* a = plg->points[c[k]].pos;
    const float* b = plg->points[c[(k + 1) % m]].pos;
    n.x += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
    n.y += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
    n.z += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
  }
  return n;
}

// The axis to look along when the polygon is flat within factor x its
// largest box side, else -1.
int flat_axis(const IntersectionPolygon* plg, const std::vector<int32_t>& c, const D3& n,
              double factor) {
  const double ln = std::sqrt(dot(n, n));
  if (!(ln > 0.0) || !std::isfinite(ln)) return -1;
  const D3 u{n.x / ln, n.y / ln, n.z / ln};
  float box[6];
  box_init_empty(box);
  D3 centre{0, 0, 0};
  for (int32_t i : c) {
    box_add_point(box, plg->points[i].pos);
    const D3 p = d3(plg->points[i].pos);
    centre.x += p.x;
    centre.y += p.y;
    centre.z += p.z;
  }
  const double k = static_cast<double>(c.size());
  centre = {centre.x / k, centre.y / k, centre.z / k};
  const double tol = factor * box_max_side(box);
  for (int32_t i = 0; i < plg->count; ++i)
    if (std::fabs(dot(d3(plg->points[i].pos) - centre, u)) > tol) return -1;
  const float f[3] = {static_cast<float>(u.x), static_cast<float>(u.y), static_cast<float>(u.z)};
  return dominant_axis(f);
}

// The planar special case: 1 done, 0 not applicable or refused (nothing
// left behind), -1 memory.
int fill_flat(const IntersectionPolygon* plg, const std::vector<int32_t>& c, const D3& n,
              const PolyFillOptions& opt, TriCell** list, int* count, MeshContext* ctx) {
  const int axis = flat_axis(plg, c, n, opt.planar_factor);
  if (axis < 0 || polygon_self_crossing(nullptr, plg, axis)) return 0;
  TriCell* made = nullptr;
  int made_count = 0, refusal = 0;
  if (!plg_triangulate(plg, &made_count, axis, opt.planar_max_edge, &made, ctx, &refusal)) {
    trilist_free(&made, ctx);
    return refusal == 0 ? -1 : 0;
  }
  // The triangulation turns clockwise seen from the positive axis; the fill
  // runs the polygon's way.
  const double along = axis == 0 ? n.x : axis == 1 ? n.y : n.z;
  TriCell* last = nullptr;
  for (TriCell* cell = made; cell; cell = cell->next) {
    last = cell;
    if (along > 0.0 && cell->tri && cell->tri->topo) toptri_flip(cell->tri->topo, 1, 2);
  }
  if (last) {
    last->next = *list;
    *list = made;
  }
  *count += made_count;
  return 1;
}

// The ear path in 3D.
int fill_ears(const IntersectionPolygon* plg, const std::vector<int32_t>& c, const D3& n,
              PolyFillOptions* opt, TriCell** list, int* count, MeshContext* ctx) {
  const int m = static_cast<int>(c.size());
  std::vector<int> prev(static_cast<std::size_t>(m)), next(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    prev[k] = (k + m - 1) % m;
    next[k] = (k + 1) % m;
  }
  auto pos = [&](int k) { return d3(plg->points[c[k]].pos); };
  // (turns against the polygon's way, squared length of the new edge, corner)
  using Key = std::tuple<int, double, int>;
  std::vector<Key> key(static_cast<std::size_t>(m));
  auto make_key = [&](int k) {
    const D3 a = pos(prev[k]), b = pos(k), d = pos(next[k]);
    const D3 e = d - a;
    const int reflex = dot(cross(b - a, d - a), n) > 0.0 ? 0 : 1;
    return Key{reflex, dot(e, e), k};
  };
  std::set<Key> ears;
  for (int k = 0; k < m; ++k) ears.insert(key[k] = make_key(k));
  const double limit2 = opt->max_edge * opt->max_edge;
  auto emit = [&](int a, int b, int d) {
    const int32_t idx[3] = {c[a], c[b], c[d]};
    if (!plg_emit_triangle(plg, idx, list, ctx)) return false;
    ++*count;
    return true;
  };
  int live = m;
  while (live > 3) {
    const Key best = *ears.begin();
    if (std::get<1>(best) > limit2) {
      opt->result = PFILL_TOO_LONG;
      return 1;
    }
    const int k = std::get<2>(best);
    const int a = prev[k], d = next[k];
    if (!emit(a, k, d)) return 0;
    ears.erase(best);
    ears.erase(key[a]);
    ears.erase(key[d]);
    next[a] = d;
    prev[d] = a;
    --live;
    ears.insert(key[a] = make_key(a));
    ears.insert(key[d] = make_key(d));
  }
  const int k = std::get<2>(*ears.begin());
  return emit(prev[k], k, next[k]) ? 1 : 0;
}

}  // namespace

int plg_fill_triangulate(const IntersectionPolygon* plg, TriCell** list, PolyFillOptions* opt,
                         int* count, int* special, int* err, MeshContext* ctx) {
  PolyFillOptions local;
  if (!opt) opt = &local;
  int made = 0;
  if (special) *special = 0;
  opt->result = PFILL_DONE;
  if (!plg || !plg->points || !list || !ctx) {
    opt->result = PFILL_TOO_FEW_POINTS;
    return 1;
  }
  int ok = 1;
  try {
    const std::vector<int32_t> c = corners_of(plg);
    if (c.size() < 3) {
      opt->result = PFILL_TOO_FEW_POINTS;
      return 1;
    }
    const D3 n = newell_normal(plg, c);
    int flat = 0;
    if (opt->planar_first && c.size() > 3) flat = fill_flat(plg, c, n, *opt, list, &made, ctx);
    if (flat < 0) {
      ok = 0;
    } else if (flat > 0) {
      if (special) *special = 1;
    } else {
      ok = fill_ears(plg, c, n, opt, list, &made, ctx);
    }
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  if (count) *count += made;
  if (!ok) set_err(err);
  return ok;
}

int plg_fill_closed(const IntersectionPolygon* plg, TriCell** list, PolyFillOptions* opt,
                    int* count, int* special, int* err, MeshContext* ctx) {
  PolyFillOptions local;
  if (!opt) opt = &local;
  if (special) *special = 0;
  opt->result = PFILL_DONE;
  if (!plg || !plg->points || plg->count <= 3) {
    opt->result = PFILL_TOO_FEW_POINTS;
    return 1;
  }
  if (!points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, 3)) {
    opt->result = PFILL_NOT_CLOSED;
    return 1;
  }
  return plg_fill_triangulate(plg, list, opt, count, special, err, ctx);
}

// ---- Loops ----------------------------------------------------------------------------

namespace {

double double_at(const int32_t* w) {
  const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(w[0])) |
                        (static_cast<uint64_t>(static_cast<uint32_t>(w[1])) << 32);
  return std::bit_cast<double>(bits);
}

// A context of the kernel for 3D points whose records release their triangles.
void local_context(MeshContext* ctx) {
  mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, ctx);
}

// The triangles of the list in the order they were made (the list holds the
// newest first).
std::vector<const TopoTriangle*> in_made_order(const TriCell* list) {
  std::vector<const TopoTriangle*> t;
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) t.push_back(c->tri->topo);
  std::reverse(t.begin(), t.end());
  return t;
}

}  // namespace

int triangulate_loops(const int32_t* words, std::size_t word_count, int* tri_count,
                      std::vector<double>* triangles) {
  if (!words || word_count < 2 || !tri_count || !triangles || words[0] < 0) return 0;
  MeshContext ctx;
  local_context(&ctx);
  PolygonNode* polys = nullptr;
  TriCell* list = nullptr;
  int ok = 1;
  try {
    std::size_t at = 2;
    for (int32_t l = 0; l < words[0] && ok; ++l) {
      if (word_count - at < 2 || words[at] < 0) {
        ok = 0;
        break;
      }
      const std::size_t points = static_cast<std::size_t>(words[at]);
      at += 2;
      if (points > (word_count - at) / 6) {
        ok = 0;
        break;
      }
      int err = 0;
      IntersectionPolygon* plg = plg_list_push_new(&polys, 0, 0, &err);
      if (!plg) {
        ok = 0;
        break;
      }
      for (std::size_t i = 0; i < points && ok; ++i, at += 6) {
        const float p[3] = {static_cast<float>(double_at(words + at)),
                            static_cast<float>(double_at(words + at + 2)),
                            static_cast<float>(double_at(words + at + 4))};
        if (plg->count > 0 && within_tol(plg->points[plg->count - 1].pos, p)) continue;
        if (!plg_add_point(plg, p, nullptr, 0)) ok = 0;
      }
      PolyFillOptions opt;
      if (ok && !plg_fill_closed(plg, &list, &opt, nullptr, nullptr, &err, &ctx)) ok = 0;
    }
    if (ok) {
      const std::vector<const TopoTriangle*> t = in_made_order(list);
      std::vector<double> out;
      out.reserve(9 * t.size());
      for (const TopoTriangle* tri : t)
        for (const MeshVertex* v : tri->v) {
          out.push_back(v->x);
          out.push_back(v->y);
          out.push_back(v->z);
        }
      *triangles = std::move(out);
      *tri_count = static_cast<int>(t.size());
    }
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  trilist_free(&list, &ctx);
  plg_list_free(&polys);
  return ok;
}

// ---- Face polygons --------------------------------------------------------------------

uint32_t face_colour_pack(const float colour[3]) {
  uint32_t w = 0;
  for (int k = 0; k < 3; ++k) {
    const double v = 255.0 * static_cast<double>(colour[k]);
    // The integer part, kept within a byte (not a number gives 0).
    const uint32_t b = v >= 255.0 ? 255u : v > 0.0 ? static_cast<uint32_t>(v) : 0u;
    w |= b << (24 - 8 * k);
  }
  return w;
}

int face_poly_new(PolygonNode** list) {
  if (!list) return 0;
  int err = 0;
  return plg_list_push_new(list, 0, 0, &err) ? 1 : 0;
}

int face_poly_add_point(PolygonNode* list, const float point[3], const float colour[3],
                        const float uv[2]) {
  if (!list || !list->polygon || !point || !colour || !uv) return 0;
  IntersectionPolygon* plg = list->polygon;
  if (plg->count > 0 && within_tol(plg->points[plg->count - 1].pos, point)) return 1;
  PolygonPoint* pt = plg_add_point(plg, point, nullptr, 0);
  if (!pt) return 0;
  pt->colour = face_colour_pack(colour);
  return plg_set_point_uv(plg, uv, -1) ? 1 : 0;
}

int face_poly_close(PolygonNode* list) {
  if (!list || !list->polygon || list->polygon->count < 1) return 0;
  IntersectionPolygon* plg = list->polygon;
  const PolygonPoint first = plg->points[0];
  const float uv[2] = {first.texcoord ? first.texcoord->u : 0.0f,
                       first.texcoord ? first.texcoord->v : 0.0f};
  const float pos[3] = {first.pos[0], first.pos[1], first.pos[2]};
  const uint32_t colour = first.colour;
  PolygonPoint* pt = plg_add_point(plg, pos, nullptr, 0);
  if (!pt) return 0;
  pt->colour = colour;
  return plg_set_point_uv(plg, uv, -1) ? 1 : 0;
}

int face_poly_triangulate(PolygonNode* list, std::vector<float>* corners, int* tri_count) {
  if (!corners || !tri_count) return 0;
  MeshContext ctx;
  local_context(&ctx);
  TriCell* tris = nullptr;
  int ok = 1;
  try {
    for (PolygonNode* n = list; n && ok; n = n->next) {
      PolyFillOptions opt;
      int err = 0;
      if (n->polygon && !plg_fill_closed(n->polygon, &tris, &opt, nullptr, nullptr, &err, &ctx))
        ok = 0;
    }
    if (ok) {
      const std::vector<const TopoTriangle*> t = in_made_order(tris);
      std::vector<float> out;
      out.reserve(24 * t.size());
      for (const TopoTriangle* tri : t)
        for (int k = 0; k < 3; ++k) {
          const MeshVertex* v = tri->v[k];
          const uint32_t w = toptri_rgb(tri)[k];
          out.insert(out.end(), {v->x, v->y, v->z, static_cast<float>((w >> 24) & 0xFFu) / 255.0f,
                                 static_cast<float>((w >> 16) & 0xFFu) / 255.0f,
                                 static_cast<float>((w >> 8) & 0xFFu) / 255.0f,
                                 toptri_tex(tri) ? toptri_tex(tri)->uv[2 * k] : 0.0f,
                                 toptri_tex(tri) ? toptri_tex(tri)->uv[2 * k + 1] : 0.0f});
        }
      *corners = std::move(out);
      *tri_count = static_cast<int>(t.size());
    }
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  trilist_free(&tris, &ctx);
  return ok;
}

void face_poly_free(PolygonNode** list) {
  if (list) plg_list_free(list);
}

// ---- Shape test -----------------------------------------------------------------------

int tri_is_sliver(const double tri[9], double cos_limit) {
  if (!tri) return 0;
  const double tol = point_tolerance;
  auto same = [&](int a, int b) {
    for (int k = 0; k < 3; ++k)
      if (std::fabs(tri[3 * a + k] - tri[3 * b + k]) > tol) return false;
    return true;
  };
  if (same(0, 1) || same(1, 2) || same(0, 2)) return 1;
  for (int k = 0; k < 3; ++k) {
    const double* p = tri + 3 * k;
    const double* a = tri + 3 * ((k + 1) % 3);
    const double* b = tri + 3 * ((k + 2) % 3);
    const D3 u{a[0] - p[0], a[1] - p[1], a[2] - p[2]};
    const D3 v{b[0] - p[0], b[1] - p[1], b[2] - p[2]};
    const double l = std::sqrt(dot(u, u) * dot(v, v));
    if (l > 0.0 && dot(u, v) / l > cos_limit) return 1;
  }
  return 0;
}
