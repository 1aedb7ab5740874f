#include "mesh/cap.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "mesh/tolerance.h"
#include "mesh/vecbox.h"

namespace {

constexpr double kSnapU = 1e-5;

struct Ref {
  IntersectionPolygon* plg;
  int32_t index;
};

struct Ring {
  std::vector<Ref> pts;
  double area2 = 0.0;  // twice the signed area in (u, v)
  int depth = 0;       // rings that enclose it
  int parent = -1;     // enclosing ring of depth - 1
};

struct Plane {
  int u, v;
  double pu(const Ref& r) const { return r.plg->points[r.index].pos[u]; }
  double pv(const Ref& r) const { return r.plg->points[r.index].pos[v]; }
  bool same(const PolygonPoint& a, const PolygonPoint& b) const {
    return a.pos[u] == b.pos[u] && a.pos[v] == b.pos[v];
  }
};

double ring_area2(const Plane& pl, const std::vector<Ref>& pts) {
  double s = 0.0;
  const std::size_t n = pts.size();
  const double ou = pl.pu(pts[0]), ov = pl.pv(pts[0]);
  for (std::size_t i = 0; i < n; ++i) {
    const Ref& a = pts[i];
    const Ref& b = pts[(i + 1) % n];
    s += (pl.pu(a) - ou) * (pl.pv(b) - ov) - (pl.pu(b) - ou) * (pl.pv(a) - ov);
  }
  return s;
}

// Even-odd test of (qu, qv) against a ring.
bool ring_contains(const Plane& pl, const std::vector<Ref>& pts, double qu, double qv) {
  bool in = false;
  const std::size_t n = pts.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double ui = pl.pu(pts[i]), vi = pl.pv(pts[i]);
    const double uj = pl.pu(pts[j]), vj = pl.pv(pts[j]);
    if ((vi > qv) != (vj > qv)) {
      const double x = ui + (qv - vi) * (uj - ui) / (vj - vi);
      if (x > qu) in = !in;
    }
  }
  return in;
}

// Connects the hole to the outer ring (outer counter-clockwise, hole
// clockwise) through a bridge from the hole's largest-u point to a visible
// point of the outer ring; false when no bridge is found.
bool bridge_hole(const Plane& pl, std::vector<Ref>& outer, const std::vector<Ref>& hole) {
  std::size_t m = 0;
  for (std::size_t i = 1; i < hole.size(); ++i)
    if (pl.pu(hole[i]) > pl.pu(hole[m]) ||
        (pl.pu(hole[i]) == pl.pu(hole[m]) && pl.pv(hole[i]) < pl.pv(hole[m])))
      m = i;
  const double mu = pl.pu(hole[m]), mv = pl.pv(hole[m]);
  // Nearest crossing of the ray towards +u with the outer ring.
  const std::size_t n = outer.size();
  double best_x = INFINITY;
  std::size_t best = n;
  for (std::size_t i = 0; i < n; ++i) {
    const Ref& a = outer[i];
    const Ref& b = outer[(i + 1) % n];
    const double au = pl.pu(a), av = pl.pv(a), bu = pl.pu(b), bv = pl.pv(b);
    if ((av > mv) == (bv > mv) && av != mv && bv != mv) continue;
    double x;
    if (av == bv) {
      if (av != mv) continue;
      x = std::min(au, bu);
      if (x < mu) continue;
      if (x < best_x) {
        best_x = x;
        best = au <= bu ? i : (i + 1) % n;
      }
      continue;
    }
    x = au + (mv - av) * (bu - au) / (bv - av);
    if (x < mu || x >= best_x) continue;
    best_x = x;
    // The end of the edge with the larger u is the first candidate.
    best = au > bu ? i : (i + 1) % n;
    if (x == au && av == mv) best = i;
    if (x == bu && bv == mv) best = (i + 1) % n;
  }
  if (best == n) return false;
  // A reflex point of the outer ring inside the triangle (M, crossing, P)
  // blocks the view: take the one closest in angle to the ray instead.
  const double pu = pl.pu(outer[best]), pv = pl.pv(outer[best]);
  if (!(pu == best_x && pv == mv)) {
    const double tri[3][2] = {{mu, mv}, {best_x, mv}, {pu, pv}};
    auto side = [](const double* a, const double* b, double u, double v) {
      return (b[0] - a[0]) * (v - a[1]) - (b[1] - a[1]) * (u - a[0]);
    };
    const double orient = side(tri[0], tri[1], pu, pv) > 0 ? 1.0 : -1.0;
    double best_cos = -2.0;
    std::size_t pick = best;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == best) continue;
      const double qu = pl.pu(outer[i]), qv = pl.pv(outer[i]);
      const Ref& pr = outer[(i + n - 1) % n];
      const Ref& nx = outer[(i + 1) % n];
      const double turn = (qu - pl.pu(pr)) * (pl.pv(nx) - pl.pv(pr)) -
                          (qv - pl.pv(pr)) * (pl.pu(nx) - pl.pu(pr));
      if (turn < 0.0) continue;  // convex corner of a counter-clockwise ring
      if (side(tri[0], tri[1], qu, qv) * orient < 0 || side(tri[1], tri[2], qu, qv) * orient < 0 ||
          side(tri[2], tri[0], qu, qv) * orient < 0)
        continue;
      const double du = qu - mu, dv = qv - mv, len = std::hypot(du, dv);
      if (!(len > 0.0)) continue;
      const double c = du / len;
      if (c > best_cos) {
        best_cos = c;
        pick = i;
      }
    }
    best = pick;
  }
  std::vector<Ref> merged;
  merged.reserve(n + hole.size() + 2);
  merged.insert(merged.end(), outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  for (std::size_t k = 0; k <= hole.size(); ++k) merged.push_back(hole[(m + k) % hole.size()]);
  merged.insert(merged.end(), outer.begin() + static_cast<std::ptrdiff_t>(best), outer.end());
  outer.swap(merged);
  return true;
}

bool copy_point_to(const PolygonPoint& p, IntersectionPolygon* dst) {
  PolygonPoint* q = plg_add_point(dst, p.pos, nullptr, p.code);
  if (!q) return false;
  q->colour = p.colour;
  if (p.texcoord) {
    auto* t = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
    if (!t) return false;
    *t = *p.texcoord;
    dst->points[dst->count - 1].texcoord = t;
  }
  return true;
}

}  // namespace

int cap_triangulate(IntersectionPolygon* const* polygons, int32_t count, int axis, double max_edge,
                    int* tri_count, TriCell** list, MeshContext* ctx, int* refusal, bool snap_u) {
  if (tri_count) *tri_count = 0;
  if (refusal) *refusal = 0;
  auto refuse = [refusal](int code) {
    if (refusal) *refusal = code;
    return 0;
  };
  if (!polygons || count <= 0) return 1;
  if (axis < 0 || axis > 5 || !list) return refuse(CAP_REFUSED_INCONSISTENT);
  axis %= 3;
  const Plane pl{(axis + 1) % 3, (axis + 2) % 3};
  try {
    // Snap u: one sort over all points, runs within kSnapU of their first u.
    std::vector<Ref> all;
    for (int32_t k = 0; k < count; ++k) {
      IntersectionPolygon* p = polygons[k];
      if (!p) continue;
      int32_t n = p->count;
      if (n > 1 && pl.same(p->points[0], p->points[n - 1])) --n;
      for (int32_t i = 0; i < n; ++i) all.push_back({p, i});
    }
    std::stable_sort(all.begin(), all.end(),
                     [&](const Ref& a, const Ref& b) { return pl.pu(a) < pl.pu(b); });
    for (std::size_t i = 0; snap_u && i < all.size();) {
      const float u0 = all[i].plg->points[all[i].index].pos[pl.u];
      std::size_t j = i + 1;
      while (j < all.size() && pl.pu(all[j]) - u0 <= kSnapU) {
        all[j].plg->points[all[j].index].pos[pl.u] = u0;
        ++j;
      }
      i = j;
    }
    // Rings without consecutive repeats.
    std::vector<Ring> rings;
    for (int32_t k = 0; k < count; ++k) {
      IntersectionPolygon* p = polygons[k];
      if (!p) continue;
      int32_t n = p->count;
      if (n > 1 && pl.same(p->points[0], p->points[n - 1])) --n;
      // Only points that coincide in (u, v) are repeats: points apart by less
      // than the tolerance still bound a sliver of the region.
      Ring r;
      for (int32_t i = 0; i < n; ++i) {
        if (!r.pts.empty() && pl.same(p->points[r.pts.back().index], p->points[i])) continue;
        r.pts.push_back({p, i});
      }
      while (r.pts.size() > 1 &&
             pl.same(p->points[r.pts.back().index], p->points[r.pts[0].index]))
        r.pts.pop_back();
      if (r.pts.size() < 3) continue;
      r.area2 = ring_area2(pl, r.pts);
      if (r.area2 == 0.0 || !std::isfinite(r.area2)) return refuse(CAP_REFUSED_INCONSISTENT);
      rings.push_back(std::move(r));
    }
    // Nesting: the midpoint of a ring's first edge against every other ring.
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const Ref& a = rings[i].pts[0];
      const Ref& b = rings[i].pts[1];
      const double qu = (pl.pu(a) + pl.pu(b)) / 2, qv = (pl.pv(a) + pl.pv(b)) / 2;
      for (std::size_t j = 0; j < rings.size(); ++j)
        if (j != i && ring_contains(pl, rings[j].pts, qu, qv)) ++rings[i].depth;
    }
    for (std::size_t i = 0; i < rings.size(); ++i) {
      if (rings[i].depth % 2 == 0) continue;
      const Ref& a = rings[i].pts[0];
      const Ref& b = rings[i].pts[1];
      const double qu = (pl.pu(a) + pl.pu(b)) / 2, qv = (pl.pv(a) + pl.pv(b)) / 2;
      for (std::size_t j = 0; j < rings.size(); ++j)
        if (rings[j].depth == rings[i].depth - 1 && ring_contains(pl, rings[j].pts, qu, qv)) {
          rings[i].parent = static_cast<int>(j);
          break;
        }
      if (rings[i].parent < 0) return refuse(CAP_REFUSED_INCONSISTENT);
    }
    int made = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      if (rings[i].depth % 2 != 0) continue;
      std::vector<Ref> outer = rings[i].pts;
      if (rings[i].area2 < 0) std::reverse(outer.begin(), outer.end());
      std::vector<std::size_t> holes;
      for (std::size_t j = 0; j < rings.size(); ++j)
        if (rings[j].parent == static_cast<int>(i)) holes.push_back(j);
      auto max_u = [&](std::size_t h) {
        double m = -INFINITY;
        for (const Ref& r : rings[h].pts) m = std::max(m, pl.pu(r));
        return m;
      };
      std::stable_sort(holes.begin(), holes.end(),
                       [&](std::size_t a, std::size_t b) { return max_u(a) > max_u(b); });
      for (std::size_t h : holes) {
        std::vector<Ref> hole = rings[h].pts;
        if (rings[h].area2 > 0) std::reverse(hole.begin(), hole.end());
        if (!bridge_hole(pl, outer, hole)) return refuse(CAP_REFUSED_INCONSISTENT);
      }
      // The merged outline as one polygon for the ear clipper.
      IntersectionPolygon* tmp = nullptr;
      if (!plg_new(&tmp, 0)) return 0;
      bool ok = true;
      for (const Ref& r : outer) ok = ok && copy_point_to(r.plg->points[r.index], tmp);
      if (!ok) {
        plg_destroy(tmp);
        return 0;
      }
      int n = 0, why = 0;
      const int r = plg_triangulate(tmp, &n, axis, max_edge, list, ctx, &why);
      plg_destroy(tmp);
      made += n;
      if (tri_count) *tri_count = made;
      if (!r) {
        return refuse(why == PLG_TRI_EDGE_TOO_LONG   ? CAP_REFUSED_EDGE_TOO_LONG
                      : why == PLG_TRI_INCONSISTENT ? CAP_REFUSED_INCONSISTENT
                                                    : 0);
      }
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int triangulate_plg_list(int axis, PolygonNode* list, TriCell** out, int* refused, int* err,
                         MeshContext* ctx, double max_edge, bool snap_u) {
  std::vector<IntersectionPolygon*> polys;
  try {
    for (PolygonNode* n = list; n; n = n->next) {
      IntersectionPolygon* p = n->polygon;
      if (!p) continue;
      if (p->count > 1 && points_equal_tol(p->points[0].pos, p->points[p->count - 1].pos, 3))
        plg_remove_last_point(p);
      polys.push_back(p);
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  int n = 0, refusal = 0;
  if (cap_triangulate(polys.data(), static_cast<int32_t>(polys.size()), axis, max_edge, &n, out,
                      ctx, &refusal, snap_u))
    return 1;
  if (refusal) {
    if (refused) *refused = 1;
  } else if (err) {
    *err = 1;
  }
  return 0;
}
