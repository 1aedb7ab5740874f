#include "mesh/cut.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "mesh/cap.h"
#include "mesh/polygon.h"
#include "mesh/topology.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

struct EndRef {
  PolygonPoint* point;
  double key;
};

void unit_between(const float* from, const float* to, double* out) {
  double d[3] = {double(to[0]) - from[0], double(to[1]) - from[1], double(to[2]) - from[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int a = 0; a < 3; ++a) out[a] = len > 0.0 ? d[a] / len : 0.0;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void move_vtx_cuts(TriIntersections* entry, int i, int ends) {
  if (ends >= CUT_MAX_VERTEX_ENDS + 1) {
    std::fprintf(stderr, "move_vtx_cuts: internal error, too many cuts in one tr vtx: %1d\n", ends);
    return;
  }
  const TopoTriangle* t = entry->tri;
  double s[3];
  unit_between(vertex_point(t->v[i]), vertex_point(t->v[(i + 1) % 3]), s);
  // Descending keys; a new key goes before the first entry not greater than it.
  EndRef sorted[CUT_MAX_VERTEX_ENDS];
  int n = 0;
  auto insert = [&](PolygonPoint* p, const float* towards) {
    if (n >= CUT_MAX_VERTEX_ENDS) return;
    double w[3];
    unit_between(p->pos, towards, w);
    const double key = dot3(s, w);
    int at = 0;
    while (at < n && sorted[at].key > key) ++at;
    for (int k = n; k > at; --k) sorted[k] = sorted[k - 1];
    sorted[at] = {p, key};
    ++n;
  };
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    IntersectionPolygon* p = entry->polygons[k];
    if (p && p->count >= 2 && p->points[0].code == i + 3) insert(&p->points[0], p->points[1].pos);
  }
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    IntersectionPolygon* p = entry->polygons[k];
    if (p && p->count >= 2 && p->points[p->count - 1].code == i + 3)
      insert(&p->points[p->count - 1], p->points[p->count - 2].pos);
  }
  double d = point_tolerance / 10.0;
  for (int k = n - 1; k >= 0; --k) {
    d *= 2.0;
    PolygonPoint* p = sorted[k].point;
    for (int a = 0; a < 3; ++a) p->pos[a] = static_cast<float>(p->pos[a] + d * s[a]);
    p->code = i;
  }
}

void spread_vertex_cuts(TriIntersections* entry) {
  int ends[3] = {0, 0, 0};
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    const IntersectionPolygon* p = entry->polygons[k];
    if (!p || p->count == 0) continue;
    const int32_t a = p->points[0].code, b = p->points[p->count - 1].code;
    if (a >= 3 && a <= 5) ++ends[a - 3];
    if (b >= 3 && b <= 5) ++ends[b - 3];
  }
  if (ends[0] <= 1 && ends[1] <= 1 && ends[2] <= 1) return;
  for (int i = 0; i < 3; ++i)
    if (ends[i] > 1) move_vtx_cuts(entry, i, ends[i]);
}

namespace {

// Pair of a point on the parent: rules corner, edge, interior; false when
// the point is not on the parent.
bool map_point(const TopoTriangle* parent, const float* p, float* uv) {
  const float* c[3] = {vertex_point(parent->v[0]), vertex_point(parent->v[1]),
                       vertex_point(parent->v[2])};
  auto pair = [&](int k, float* out) {
    out[0] = toptri_tex(parent) ? toptri_tex(parent)->uv[2 * k] : 0.0f;
    out[1] = toptri_tex(parent) ? toptri_tex(parent)->uv[2 * k + 1] : 0.0f;
  };
  for (int k = 0; k < 3; ++k)
    if (points_equal_tol(c[k], p, 3)) {
      pair(k, uv);
      return true;
    }
  const double tol = point_tolerance;
  for (int e = 0; e < 3; ++e) {
    const float* a = c[e];
    const float* b = c[(e + 1) % 3];
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ap[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    const double len2 = dot3(ab, ab);
    if (!(len2 > 0.0)) continue;
    const double t = dot3(ab, ap) / len2;
    if (t < -tol || t > 1.0 + tol) continue;
    const double f[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
    if (std::sqrt(dot3(f, f)) > tol) continue;
    float pa[2], pb[2];
    pair(e, pa);
    pair((e + 1) % 3, pb);
    uv[0] = static_cast<float>(pa[0] + t * (pb[0] - pa[0]));
    uv[1] = static_cast<float>(pa[1] + t * (pb[1] - pa[1]));
    return true;
  }
  // Inside: barycentric weights from the sub-triangle areas.
  const double e1[3] = {double(c[1][0]) - c[0][0], double(c[1][1]) - c[0][1],
                        double(c[1][2]) - c[0][2]};
  const double e2[3] = {double(c[2][0]) - c[0][0], double(c[2][1]) - c[0][1],
                        double(c[2][2]) - c[0][2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = dot3(n, n);
  if (!(nn > 0.0)) return false;
  const double q[3] = {double(p[0]) - c[0][0], double(p[1]) - c[0][1], double(p[2]) - c[0][2]};
  if (std::fabs(dot3(q, n)) / std::sqrt(nn) > tol) return false;
  double w[3];
  for (int k = 0; k < 3; ++k) {
    const float* a = c[(k + 1) % 3];
    const float* b = c[(k + 2) % 3];
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ap[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    const double x[3] = {ab[1] * ap[2] - ab[2] * ap[1], ab[2] * ap[0] - ab[0] * ap[2],
                         ab[0] * ap[1] - ab[1] * ap[0]};
    w[k] = dot3(x, n) / nn;
    if (w[k] < -1e-9) return false;
  }
  float pk[3][2];
  for (int k = 0; k < 3; ++k) pair(k, pk[k]);
  uv[0] = static_cast<float>(w[0] * pk[0][0] + w[1] * pk[1][0] + w[2] * pk[2][0]);
  uv[1] = static_cast<float>(w[0] * pk[0][1] + w[1] * pk[1][1] + w[2] * pk[2][1]);
  return true;
}

}  // namespace

int piece_texture_coords(const TopoTriangle* parent, TopoTriangle* piece) {
  if (!toptri_tex(piece)) {
    toptri_set_tex(piece, pool_new<TexCorners>(POOL_TEX));
    if (!toptri_tex(piece)) return 0;
  }
  TexCorners* tc = toptri_tex(piece);
  tc->texture = -1;
  for (float& x : tc->uv) x = 0.0f;
  bool mapped[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    mapped[k] = map_point(parent, vertex_point(piece->v[k]), &tc->uv[2 * k]);
    count += mapped[k];
  }
  if (count == 3) {
    tc->texture = toptri_tex(parent) ? toptri_tex(parent)->texture : -1;
    piece->shell = parent->shell;
    return 1;
  }
  if (count == 1) {
    const int m = mapped[0] ? 0 : mapped[1] ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
      tc->uv[2 * k] = tc->uv[2 * m];
      tc->uv[2 * k + 1] = tc->uv[2 * m + 1];
    }
  } else if (count == 2) {
    const int k = !mapped[0] ? 0 : !mapped[1] ? 1 : 2;
    const int a = (k + 1) % 3 < (k + 2) % 3 ? (k + 1) % 3 : (k + 2) % 3;
    const int b = a == (k + 1) % 3 ? (k + 2) % 3 : (k + 1) % 3;
    const float* p = vertex_point(piece->v[k]);
    const double da = point_distance(p, vertex_point(parent->v[a]), 3);
    const double db = point_distance(p, vertex_point(parent->v[b]), 3);
    const int near = da < db ? a : b;  // the later corner on equal distances
    tc->uv[2 * k] = toptri_tex(parent) ? toptri_tex(parent)->uv[2 * near] : 0.0f;
    tc->uv[2 * k + 1] = toptri_tex(parent) ? toptri_tex(parent)->uv[2 * near + 1] : 0.0f;
  }
  return 1;
}

int pieces_texture_coords(const TopoTriangle* parent, TriCell* pieces) {
  if (!toptri_tex(parent) || toptri_tex(parent)->texture == -1) return 1;
  for (TriCell* c = pieces; c; c = c->next)
    if (c->tri && c->tri->topo) piece_texture_coords(parent, c->tri->topo);
  return 1;
}

void pieces_copy_colours(const TopoTriangle* parent, TriCell* pieces) {
  for (TriCell* c = pieces; c; c = c->next)
    if (c->tri && c->tri->topo)
      for (int k = 0; k < 3; ++k) toptri_set_rgb(c->tri->topo, k, toptri_rgb(parent)[k]);
}

// ---- Planar curve services ---------------------------------------------------------------

namespace {

double cu(const PolygonPoint& p, int axis) { return plg_point_coord_u(&p, axis); }
double cv(const PolygonPoint& p, int axis) { return plg_point_coord_v(&p, axis); }

double orient2d(double au, double av, double bu, double bv, double cu_, double cv_) {
  return (bu - au) * (cv_ - av) - (bv - av) * (cu_ - au);
}

// Segments a-b and c-d cross at one point inside both.
bool segments_cross(const PolygonPoint& a, const PolygonPoint& b, const PolygonPoint& c,
                    const PolygonPoint& d, int axis) {
  const double au = cu(a, axis), av = cv(a, axis), bu = cu(b, axis), bv = cv(b, axis);
  const double c_u = cu(c, axis), c_v = cv(c, axis), du = cu(d, axis), dv = cv(d, axis);
  const double o1 = orient2d(au, av, bu, bv, c_u, c_v), o2 = orient2d(au, av, bu, bv, du, dv);
  const double o3 = orient2d(c_u, c_v, du, dv, au, av), o4 = orient2d(c_u, c_v, du, dv, bu, bv);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// Distance of (u, v) from the segment a-b in the plane.
double segment_distance(double u, double v, double au, double av, double bu, double bv) {
  const double du = bu - au, dv = bv - av, len2 = du * du + dv * dv;
  double t = len2 > 0 ? ((u - au) * du + (v - av) * dv) / len2 : 0.0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(u - (au + t * du), v - (av + t * dv));
}

// Inside or within tol of the closed outline.
bool in_outline_tol(double u, double v, const IntersectionPolygon* plg, int axis, double tol) {
  const int32_t n = plg->count;
  for (int32_t i = 0; i < n; ++i) {
    const PolygonPoint& a = plg->points[i];
    const PolygonPoint& b = plg->points[(i + 1) % n];
    if (segment_distance(u, v, cu(a, axis), cv(a, axis), cu(b, axis), cv(b, axis)) <= tol)
      return true;
  }
  return point_in_curve(u, v, plg, axis) != 0;
}

}  // namespace

int plg_self_crossing(const IntersectionPolygon* plg, int axis) {
  if (!plg || plg->count < 4) return 0;
  const int32_t n = plg->count;
  const int32_t segs = n - 1;
  const bool closed = plg_is_closed(plg) != 0;
  for (int32_t i = 0; i < segs; ++i)
    for (int32_t j = i + 2; j < segs; ++j) {
      if (closed && i == 0 && j == segs - 1) continue;
      if (segments_cross(plg->points[i], plg->points[i + 1], plg->points[j], plg->points[j + 1],
                         axis))
        return 1;
    }
  return 0;
}

int point_in_curve(double u, double v, const IntersectionPolygon* curve, int axis) {
  if (!curve || curve->count < 1) return 0;
  const int32_t n = curve->count;
  bool in = false;
  for (int32_t i = 0; i < n; ++i) {
    const PolygonPoint& a = curve->points[i];
    const PolygonPoint& b = curve->points[(i + 1) % n];
    const double au = cu(a, axis), av = cv(a, axis), bu = cu(b, axis), bv = cv(b, axis);
    if (au == u && av == v) return 2;
    if (av == v && bv == v) {
      if ((au <= u && u <= bu) || (bu <= u && u <= au)) return 2;
      continue;
    }
    // Half-open rule: a point on the line counts as below it, so a curve
    // that touches the line from one side crosses it twice or not at all.
    if ((av > v) == (bv > v)) continue;
    if (au > u && bu > u) {
      in = !in;
      continue;
    }
    if (au < u && bu < u) continue;
    const double x = au + (v - av) * (bu - au) / (bv - av);
    if (x == u) return 2;
    if (x > u) in = !in;
  }
  return in ? 1 : 0;
}

int curve_nesting_parity(double u, double v, const PolygonNode* list, int axis) {
  int count = 0;
  for (; list; list = list->next) {
    const IntersectionPolygon* c = list->polygon;
    if (!c || c->count == 0 || !plg_is_closed(c)) continue;
    double lo_u = INFINITY, lo_v = INFINITY, hi_u = -INFINITY, hi_v = -INFINITY;
    for (int32_t i = 0; i < c->count; ++i) {
      const double pu = cu(c->points[i], axis), pv = cv(c->points[i], axis);
      lo_u = std::fmin(lo_u, pu);
      hi_u = std::fmax(hi_u, pu);
      lo_v = std::fmin(lo_v, pv);
      hi_v = std::fmax(hi_v, pv);
    }
    if (u < lo_u || u > hi_u || v < lo_v || v > hi_v) continue;
    if (point_in_curve(u, v, c, axis) != 0) ++count;
  }
  return count & 1;
}

int orient_slice_curves(PolygonNode** list, int flag, int axis) {
  int moves = plg_list_count(*list);
  bool restart = true;
  while (restart) {
    restart = false;
    bool hole_seen = false;
    for (PolygonNode** link = list; *link; link = &(*link)->next) {
      PolygonNode* node = *link;
      IntersectionPolygon* c = node->polygon;
      if (!c) continue;
      if (plg_is_open(c)) {
        c->kind = 0;
        continue;
      }
      const PolygonPoint& f = c->points[c->count - 1];
      const double fu = cu(f, axis), fv = cv(f, axis);
      int32_t g = 0;
      double su = 0, sv = 0;
      int in_plus = 0;
      bool found = false;
      for (; g < c->count - 1 && !found; ++g) {
        const PolygonPoint& gp = c->points[g];
        if (points_equal_tol(f.pos, gp.pos, 3)) continue;
        const double du = cu(gp, axis) - fu, dv = cv(gp, axis) - fv;
        const double mu = fu + du / 2, mv = fv + dv / 2;
        const double len = point_distance(f.pos, gp.pos, 3);
        double nu = dv / (1000 * len), nv = -du / (1000 * len);
        for (int test = 0; test < 10; ++test) {
          const int plus = point_in_curve(mu + nu, mv + nv, c, axis);
          const int minus = point_in_curve(mu - nu, mv - nv, c, axis);
          if (plus != minus) {
            su = minus != 0 ? mu - nu : mu + nu;
            sv = minus != 0 ? mv - nv : mv + nv;
            in_plus = plus;
            found = true;
            break;
          }
          nu *= 2;
          nv *= 2;
        }
      }
      if (!found) {
        std::fprintf(stderr, "note: degenerated slice curve\n");
        continue;
      }
      bool inside_right = in_plus != 0;
      if (flag == 1) inside_right = !inside_right;
      const bool outer = curve_nesting_parity(su, sv, *list, axis) == 1;
      if (inside_right != outer) plg_reverse(c);
      c->kind = outer ? -1 : 1;
      if (!outer) {
        hole_seen = true;
      } else if (hole_seen && moves > 0) {
        *link = node->next;
        node->next = *list;
        *list = node;
        --moves;
        restart = true;
        break;
      }
    }
  }
  return 1;
}

// ---- Cutting one triangle -------------------------------------------------------------

namespace {

// Interior ends of two polygons are one point within the point tolerance
// (the tracer's corner push-off leaves gaps of about that size).
double join_distance() { return std::fmax(1e-6, double(point_tolerance)); }
constexpr double kFirstBand = 1e-6;

enum Side : int { UNDECIDED = -1 };

bool is_edge_code(int32_t c) { return c >= 0 && c <= 2; }
bool is_vertex_end(int32_t c) { return c >= 3 && c <= 5; }
bool is_corner(int32_t c) { return c >= 6 && c <= 8; }

int32_t count_points(const TriIntersections* e) {
  int32_t n = 0;
  for (int32_t k = 0; k < e->polygon_count; ++k)
    if (e->polygons[k]) n += e->polygons[k]->count;
  return n;
}

IntersectionPolygon* live(TriIntersections* e, int32_t k) {
  IntersectionPolygon* p = e->polygons[k];
  return p && p->count >= 2 ? p : nullptr;
}

// Points on an edge inside a polygon move off it towards the opposite corner.
void push_off_edges(TriIntersections* e) {
  const TopoTriangle* t = e->tri;
  for (int32_t k = 0; k < e->polygon_count; ++k) {
    IntersectionPolygon* p = e->polygons[k];
    if (!p || p->count <= 2) continue;
    double step = point_tolerance / 10.0;
    for (int32_t i = 1; i <= p->count - 2; ++i) {
      PolygonPoint& pt = p->points[i];
      if (!is_edge_code(pt.code)) continue;
      double s[3];
      unit_between(pt.pos, vertex_point(t->v[(pt.code + 2) % 3]), s);
      for (int a = 0; a < 3; ++a) pt.pos[a] = static_cast<float>(pt.pos[a] + step * s[a]);
      pt.code = -1;
      step *= 2.0;
    }
  }
}

bool is_open_piece(const IntersectionPolygon* p) {
  if (!p || p->count < 2) return false;
  const PolygonPoint& a = p->points[0];
  const PolygonPoint& b = p->points[p->count - 1];
  return (a.code == -1 || b.code == -1) && point_distance(a.pos, b.pos, 3) > join_distance();
}

void drop_polygon(TriIntersections* e, int32_t j) {
  plg_destroy(e->polygons[j]);
  for (int32_t k = j; k + 1 < e->polygon_count; ++k) e->polygons[k] = e->polygons[k + 1];
  e->polygons[--e->polygon_count] = nullptr;
}

// Joins open polygons whose interior ends meet. A sweep for one polygon goes
// on after a join; it sweeps again only when the last sweep joined.
bool join_open(TriIntersections* e) {
  for (int32_t i = 0; i < e->polygon_count; ++i) {
    bool joined = true;
    while (joined) {
      joined = false;
      for (int32_t j = 0; j < e->polygon_count;) {
        IntersectionPolygon* a = e->polygons[i];
        IntersectionPolygon* b = e->polygons[j];
        if (j == i || !is_open_piece(a) || !is_open_piece(b)) {
          ++j;
          continue;
        }
        const PolygonPoint& af = a->points[0];
        const PolygonPoint& al = a->points[a->count - 1];
        const PolygonPoint& bf = b->points[0];
        const PolygonPoint& bl = b->points[b->count - 1];
        auto meet = [](const PolygonPoint& x, const PolygonPoint& y) {
          return x.code == -1 && y.code == -1 && point_distance(x.pos, y.pos, 3) <= join_distance();
        };
        int ok;
        if (meet(al, bf))
          ok = plg_append_from(b, a, 1, 0);
        else if (meet(af, bl))
          ok = plg_prepend_from(b, a, 2, 0);
        else if (meet(al, bl))
          ok = plg_append_from(b, a, 2, 0);
        else if (meet(af, bf))
          ok = plg_prepend_from(b, a, 1, 0);
        else {
          ++j;
          continue;
        }
        if (!ok) return false;
        drop_polygon(e, j);
        if (j < i) --i;
        joined = true;
      }
    }
  }
  return true;
}

// Outcome of one outline walk.
enum WalkResult : int { WALK_CLOSED = 1, WALK_GAVE_UP = 0, WALK_NO_MEMORY = -1 };

struct Walker {
  TriIntersections* e;
  const TopoTriangle* t;
  int32_t limit;
  std::vector<int32_t> queue;

  bool add_corner(IntersectionPolygon* out, int k) const {
    PolygonPoint* p = plg_add_point(out, vertex_point(t->v[k]), t->normal, 6 + k);
    if (!p) return false;
    p->colour = toptri_rgb(t)[k];
    if (toptri_tex(t)) {
      const float uv[2] = {toptri_tex(t)->uv[2 * k], toptri_tex(t)->uv[2 * k + 1]};
      if (!plg_set_point_uv(out, uv, toptri_tex(t)->texture)) return false;
    }
    return true;
  }

  // Walks from the outline's last point in direction dir (0 forward) until
  // it closes at a start marker: polygon start_poly's end start_end, or the
  // corner start_vertex (-1 none).
  WalkResult walk(IntersectionPolygon* out, int dir, int32_t start_poly, int start_end,
                  int start_vertex, int32_t cur_poly, int cur_end) {
    for (;;) {
      if (out->count > limit) return WALK_GAVE_UP;
      const PolygonPoint cur = out->points[out->count - 1];
      const int32_t c = cur.code;
      if (c < 0 || c > 8) return WALK_GAVE_UP;
      const int at = c % 3;
      int target, k;
      if (dir == 0) {
        target = (at + 1) % 3;
        k = at;
      } else if (c >= 3) {
        target = (at + 2) % 3;
        k = target;
      } else {
        target = at;
        k = at;
      }
      const float* tv = vertex_point(t->v[target]);
      const double here = point_distance(cur.pos, tv, 3);
      int32_t best = -1;
      int best_end = 0;
      double best_diff = INFINITY;
      for (int32_t q = 0; q < e->polygon_count; ++q) {
        const IntersectionPolygon* p = live(e, q);
        if (!p || p->state[0] == 1) continue;
        for (int end = 1; end <= 2; ++end) {
          const PolygonPoint& pt = end == 1 ? p->points[0] : p->points[p->count - 1];
          if (pt.code != k || (q == cur_poly && end == cur_end)) continue;
          // An end at the current point itself (two curves meeting on the
          // edge, or a loop touching it) is the nearest one.
          const double diff = here - point_distance(pt.pos, tv, 3);
          if (diff >= 0 && diff < best_diff) {
            best_diff = diff;
            best = q;
            best_end = end;
          }
        }
      }
      if (best < 0)
        for (int32_t q = 0; q < e->polygon_count; ++q) {
          const IntersectionPolygon* p = live(e, q);
          if (!p || p->state[0] == 1) continue;
          if (p->points[0].code == target + 3) best = q, best_end = 1;
          if (p->points[p->count - 1].code == target + 3) best = q, best_end = 2;
        }
      if (best < 0) {
        if (target == start_vertex) {
          const PolygonPoint first = out->points[0];
          if (!plg_copy_point(&first, out)) return WALK_NO_MEMORY;
          out->points[out->count - 1].colour = first.colour;
          return WALK_CLOSED;
        }
        if (!add_corner(out, target)) return WALK_NO_MEMORY;
        cur_poly = -1;
        cur_end = 0;
        continue;
      }
      IntersectionPolygon* p = e->polygons[best];
      if (best == start_poly && best_end == start_end) {
        const PolygonPoint& end = best_end == 1 ? p->points[0] : p->points[p->count - 1];
        if (!plg_copy_point(&end, out)) return WALK_NO_MEMORY;
        return WALK_CLOSED;
      }
      if (p->state[0] == 2) return WALK_GAVE_UP;
      p->state[2] = best_end;
      if (!plg_append_whole(p, out, best_end == 1 ? 1 : 2)) return WALK_NO_MEMORY;
      if (p->state[0] == 0) {
        p->state[0] = 1;
        p->state[1] = dir;
        queue.push_back(best);
      }
      cur_poly = best;
      cur_end = best_end == 1 ? 2 : 1;
    }
  }
};

// Side of the cutting surface the step from a towards b goes to: CUT_OUTSIDE
// along its normal, CUT_INSIDE against it, UNDECIDED within the band.
int side_of_step(const PolygonPoint& a, const PolygonPoint& b, double band) {
  if (!a.second) return UNDECIDED;
  double d[3];
  unit_between(a.pos, b.pos, d);
  const double s = a.second[0] * d[0] + a.second[1] * d[1] + a.second[2] * d[2];
  if (std::fabs(s) < band) return UNDECIDED;
  return s > 0 ? CUT_OUTSIDE : CUT_INSIDE;
}

int classify_outline(const IntersectionPolygon* out) {
  for (double band : {kFirstBand, 0.0}) {
    for (int32_t i = 0; i + 1 < out->count; ++i) {
      const PolygonPoint& a = out->points[i];
      const PolygonPoint& b = out->points[i + 1];
      int r = UNDECIDED;
      if (is_corner(a.code) && is_edge_code(b.code))
        r = side_of_step(b, a, band);
      else if (is_edge_code(a.code) && is_corner(b.code))
        r = side_of_step(a, b, band);
      else if (is_edge_code(a.code) && a.code == b.code) {
        r = side_of_step(a, b, band);
        if (r == UNDECIDED) r = side_of_step(b, a, band);
      }
      if (r != UNDECIDED) return r;
    }
    for (int32_t i = 0; i + 1 < out->count; ++i) {
      const PolygonPoint& a = out->points[i];
      const PolygonPoint& b = out->points[i + 1];
      int r = UNDECIDED;
      if (is_vertex_end(a.code) && is_edge_code(b.code))
        r = side_of_step(b, a, band);
      else if (is_edge_code(a.code) && is_vertex_end(b.code))
        r = side_of_step(a, b, band);
      if (r != UNDECIDED) return r;
    }
  }
  return UNDECIDED;
}

void append_node(PolygonNode** list, PolygonNode* node) {
  PolygonNode** p = list;
  while (*p) p = &(*p)->next;
  node->next = nullptr;
  *p = node;
}

// Takes the outline into the list of its side; an undecided one is freed.
bool file_outline(IntersectionPolygon* out, PolygonNode** lists) {
  const int side = classify_outline(out);

  if (side == UNDECIDED) {
    plg_destroy(out);
    return true;
  }
  auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
  if (!node) {
    plg_destroy(out);
    return false;
  }
  node->polygon = out;
  append_node(&lists[side], node);
  return true;
}

// Walks every face into an outline. WALK_GAVE_UP leaves the triangle uncut.
WalkResult walk_faces(TriIntersections* e, PolygonNode** lists) {
  Walker w{e, e->tri, count_points(e) + 4, {}};
  try {
    w.queue.reserve(static_cast<std::size_t>(e->polygon_count));
  } catch (const std::bad_alloc&) {
    return WALK_NO_MEMORY;
  }
  IntersectionPolygon* out = nullptr;
  if (!plg_new(&out, 0)) return WALK_NO_MEMORY;
  // First outline: from a polygon end at corner 0, else from corner 0.
  int32_t start = -1;
  int start_end = 0;
  for (int32_t q = 0; q < e->polygon_count && start < 0; ++q) {
    const IntersectionPolygon* p = live(e, q);
    if (!p) continue;
    if (p->points[0].code == 3)
      start = q, start_end = 1;
    else if (p->points[p->count - 1].code == 3)
      start = q, start_end = 2;
  }
  bool ok;
  if (start >= 0) {
    IntersectionPolygon* p = e->polygons[start];
    ok = plg_append_whole(p, out, start_end == 1 ? 1 : 2) != 0;
    p->state[0] = 1;
    p->state[1] = 0;
    p->state[2] = start_end;
    w.queue.push_back(start);
  } else {
    ok = w.add_corner(out, 0);
  }
  if (!ok) {
    plg_destroy(out);
    return WALK_NO_MEMORY;
  }
  WalkResult r = w.walk(out, 0, start, start_end, 0, start, start_end == 1 ? 2 : 1);
  std::size_t head = 0;
  for (;;) {
    if (r != WALK_CLOSED) {
      plg_destroy(out);
      return r;
    }
    if (!file_outline(out, lists)) return WALK_NO_MEMORY;
    if (head == w.queue.size()) return WALK_CLOSED;
    const int32_t q = w.queue[head++];
    IntersectionPolygon* p = e->polygons[q];
    p->state[0] = 2;
    p->state[1] ^= 1;
    const PolygonPoint& entry = p->state[2] == 1 ? p->points[0] : p->points[p->count - 1];
    const int vertex = is_vertex_end(entry.code) ? entry.code - 3 : -1;
    if (!plg_new(&out, 0)) return WALK_NO_MEMORY;
    if (!plg_append_whole(p, out, p->state[2] == 1 ? 1 : 2)) {
      plg_destroy(out);
      return WALK_NO_MEMORY;
    }
    r = w.walk(out, p->state[1], q, p->state[2], vertex, q, p->state[2] == 1 ? 2 : 1);
  }
}

// Whole-triangle decision: the side of each corner by the nearest point of
// the closed interior polygons; UNDECIDED unless all three agree.
int whole_triangle_side(const TriIntersections* e) {
  const TopoTriangle* t = e->tri;
  int sides[3];
  for (int k = 0; k < 3; ++k) {
    const float* x = vertex_point(t->v[k]);
    const IntersectionPolygon* bp = nullptr;
    int32_t bi = -1;
    double bd = INFINITY;
    for (int32_t q = 0; q < e->polygon_count; ++q) {
      const IntersectionPolygon* p = e->polygons[q];
      if (!p || p->count < 3 || p->points[0].code != -1 || p->points[p->count - 1].code != -1)
        continue;
      for (int32_t i = 0; i + 1 < p->count; ++i) {
        const double d = point_distance(x, p->points[i].pos, 3);
        if (d < bd) bd = d, bp = p, bi = i;
      }
    }
    sides[k] = UNDECIDED;
    if (!bp) continue;
    const int32_t n = bp->count;
    const PolygonPoint& P = bp->points[bi];
    const PolygonPoint& Q = bp->points[bi == 0 ? n - 2 : bi - 1];
    const PolygonPoint& R = bp->points[bi + 1];
    double r[3], rq[3], rr[3];
    unit_between(x, P.pos, r);
    unit_between(P.pos, Q.pos, rq);
    unit_between(P.pos, R.pos, rr);
    auto cross_unit = [](const double* a, const double* b, double* out) {
      out[0] = a[1] * b[2] - a[2] * b[1];
      out[1] = a[2] * b[0] - a[0] * b[2];
      out[2] = a[0] * b[1] - a[1] * b[0];
      const double l = std::sqrt(dot3(out, out));
      for (int i = 0; i < 3; ++i) out[i] = l > 0 ? out[i] / l : 0.0;
    };
    double cq[3], cr[3];
    cross_unit(r, rq, cq);
    cross_unit(r, rr, cr);
    const float* normal = P.second;
    bool agree = true;
    for (int i = 0; i < 3; ++i) agree = agree && std::fabs(cq[i] - cr[i]) <= point_tolerance;
    if (agree) {
      const double dr = dot3(r, rr), dq = dot3(r, rq);
      if (dr > dq)
        normal = Q.second;
      else if (dr == dq)
        continue;
    }
    if (!normal) continue;
    const double s = r[0] * normal[0] + r[1] * normal[1] + r[2] * normal[2];
    sides[k] = s > 0 ? int(CUT_INSIDE) : s < 0 ? int(CUT_OUTSIDE) : int(UNDECIDED);
  }
  return sides[0] == sides[1] && sides[1] == sides[2] ? sides[0] : UNDECIDED;
}

// A copy of the polygon in a new outline at the head of the list.
bool copy_to_head(const IntersectionPolygon* p, PolygonNode** list) {
  int err = 0;
  IntersectionPolygon* c = plg_list_push_new(list, 0, 0, &err);
  return c && plg_copy_into(p, c, &err);
}

enum TriangulateResult : int { TRI_DONE = 1, TRI_REFUSED = 2, TRI_NO_MEMORY = 0 };

// Triangulates one side's outlines into its piece list: the whole list at
// once, else each outer outline with the holes inside it. Any face that
// stays refused refuses the side, so that no piece list ever has a hole.
TriangulateResult triangulate_side(int axis, PolygonNode** outlines, TriCell** pieces,
                                   MeshContext* ctx) {
  int refused = 0, err = 0;
  if (triangulate_plg_list(axis, *outlines, pieces, &refused, &err, ctx, 0.0, false))
    return TRI_DONE;
  if (err) return TRI_NO_MEMORY;
  if (plg_list_count(*outlines) <= 1) return TRI_REFUSED;
  if (!plg_list_close_all(*outlines)) return TRI_NO_MEMORY;
  orient_slice_curves(outlines, 1, axis);
  std::vector<PolygonNode*> groups;
  TriangulateResult result = TRI_DONE;
  try {
    for (PolygonNode* n = *outlines; n && result == TRI_DONE; n = n->next) {
      if (n->polygon->kind != -1) continue;
      PolygonNode* g = nullptr;
      groups.push_back(nullptr);
      if (!copy_to_head(n->polygon, &g)) result = TRI_NO_MEMORY;
      groups.back() = g;
    }
    for (PolygonNode*& g : groups) {
      if (result != TRI_DONE) break;
      const IntersectionPolygon* outer = g->polygon;
      for (PolygonNode* n = *outlines; n; n = n->next) {
        const IntersectionPolygon* h = n->polygon;
        if (h->kind != 1) continue;
        bool inside = false;
        for (int32_t i = 0; i < h->count && !inside; ++i)
          inside = in_outline_tol(cu(h->points[i], axis), cv(h->points[i], axis), outer, axis,
                                  1e-6);
        if (!inside) continue;
        IntersectionPolygon* c = nullptr;
        if (!plg_list_new(&c, &g, 0, 0, &err) || !plg_copy_into(h, c, &err)) {
          result = TRI_NO_MEMORY;
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = TRI_NO_MEMORY;
  }
  if (result == TRI_DONE && groups.size() <= 1) result = TRI_REFUSED;
  if (result == TRI_DONE) {
    trilist_free(pieces, ctx);
    for (PolygonNode* g : groups) {
      refused = 0;
      if (triangulate_plg_list(axis, g, pieces, &refused, &err, ctx, 0.0, false)) continue;
      result = err ? TRI_NO_MEMORY : TRI_REFUSED;
      break;
    }
  }
  for (PolygonNode*& g : groups) plg_list_free(&g);
  return result;
}

}  // namespace

int cut_triangle(IntersectionSet* set, int32_t index, const int options[2], int* err,
                 MeshContext* ctx) {
  TriIntersections* e = &set->records[index];
  const TopoTriangle* t = e->tri;
  const int axis = dominant_axis(t->normal);
  if (axis < 0) return 1;
  for (int32_t k = 0; k < e->polygon_count; ++k)
    if (e->polygons[k] && plg_self_crossing(e->polygons[k], axis)) return 1;
  for (int32_t k = 0; k < e->polygon_count; ++k)
    if (e->polygons[k]) e->polygons[k]->state[0] = e->polygons[k]->state[1] =
                            e->polygons[k]->state[2] = 0;
  spread_vertex_cuts(e);
  push_off_edges(e);
  if (!join_open(e)) {
    if (err) *err = 1;
    return 0;
  }
  PolygonNode* lists[2] = {nullptr, nullptr};
  auto fail = [&](int memory) {
    plg_list_free(&lists[0]);
    plg_list_free(&lists[1]);
    if (memory) {
      if (err) *err = 1;
      return 0;
    }
    trilist_free(&e->pieces[0], ctx);
    trilist_free(&e->pieces[1], ctx);
    return 1;
  };
  const WalkResult walked = walk_faces(e, lists);
  if (walked == WALK_NO_MEMORY) return fail(1);
  if (walked == WALK_GAVE_UP) return fail(0);
  bool whole = false;
  if (options && options[0] && options[1] && !lists[0] && !lists[1] && e->polygon_count > 0) {
    whole = true;
    const int side = whole_triangle_side(e);
    if (side != UNDECIDED) {
      int perr = 0;
      IntersectionPolygon* o = plg_list_push_new(&lists[side], 0, 0, &perr);
      if (!o || !plg_from_triangle(t, o, &perr)) return fail(1);
    }
  }
  for (int32_t k = e->polygon_count - 1; k >= 0; --k) {
    const IntersectionPolygon* p = e->polygons[k];
    if (!p || p->count < 4) continue;
    if (!whole && (p->points[0].code != -1 || p->points[p->count - 1].code != -1)) continue;
    if (!copy_to_head(p, &lists[0]) || !copy_to_head(p, &lists[1])) return fail(1);
  }
  for (int side = 0; side < 2; ++side) {
    const TriangulateResult r = triangulate_side(axis, &lists[side], &e->pieces[side], ctx);
    if (r == TRI_NO_MEMORY) return fail(1);
    if (r == TRI_REFUSED) return fail(0);
  }
  for (int side = 0; side < 2; ++side) {
    if (toptri_tex(t) && toptri_tex(t)->texture != -1) pieces_texture_coords(t, e->pieces[side]);
    pieces_copy_colours(t, e->pieces[side]);
  }
  plg_list_free(&lists[0]);
  plg_list_free(&lists[1]);
  return 1;
}

int cut_triangles(IntersectionSet* set, const int options[2], int* err, MeshContext* ctx) {
  for (int32_t i = 0; i < set->count; ++i) {
    if (topo_poll_stop()) return 0;
    if (!cut_triangle(set, i, options, err, ctx)) return 0;
  }
  return 1;
}

int add_internal_plgs(int axis, const TriIntersections* entry, int mode, PolygonNode** list,
                      int* err) {
  if (entry->polygon_count >= 1000) {
    std::fprintf(stderr,
                 "add_internal_plgs: internal error, too complicated intersection, nof polygons: "
                 "%1d\n",
                 entry->polygon_count);
    return 1;
  }
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    const IntersectionPolygon* p = entry->polygons[k];
    if (!p || p->count < 2 || p->points[0].code != -1 || p->points[p->count - 1].code != -1)
      continue;
    const bool untested = entry->polygon_count == 1;
    bool take = untested;
    for (int32_t i = 0; i < p->count && !take; ++i)
      for (const PolygonNode* n = *list; n && !take; n = n->next)
        take = n->polygon && n->polygon->count > 0 &&
               in_outline_tol(cu(p->points[i], axis), cv(p->points[i], axis), n->polygon, axis,
                              1e-6);
    if (!take) continue;
    if (untested && mode == 2) {
      IntersectionPolygon* o = plg_list_push_new(list, 0, 0, err);
      if (!o || !plg_from_triangle(entry->tri, o, err)) return 0;
    }
    if (!copy_to_head(p, list)) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}
