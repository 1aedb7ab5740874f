// Holes between the sections of a skin, caps and untouched contours.
//
// A hole is walked from an unconnected point: along the lower contour
// forwards while its points are free, across to the upper contour at the
// first partner marker a strip left, back along the upper contour while its
// points are free, and across again, until the walk returns to its start or
// finds no way on. Every point whose segment the walk passes gets the hole
// marker as partner. A walk from a free upper point goes forwards to the
// next connected point and closes over the start's first marker. The outline
// is filled as a closed polygon turned like the strips.
#include <cmath>
#include <deque>
#include <new>
#include <vector>

#include "mesh/slice/poly_fill.h"
#include "mesh/slice/skin.h"
#include "mesh/tolerance.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

bool connected(const SkinPoint* p) { return p->partner != nullptr; }
bool has_markers(const SkinPoint* p) { return p->first_marker || p->last_marker; }

// A contour's closing record stands for its first point.
SkinPoint* canonical(SkinPoint* p) {
  if (!p || !p->contour) return p;
  SkinContour* c = p->contour;
  return p->index == c->count() - 1 ? &c->points[0] : p;
}

// The next and the previous point, cyclically over the points before the
// closing record.
SkinPoint* next_point(SkinPoint* p) {
  SkinContour* c = p->contour;
  const int32_t m = c->count() - 1;
  return &c->points[static_cast<std::size_t>((p->index + 1) % m)];
}
SkinPoint* prev_point(SkinPoint* p) {
  SkinContour* c = p->contour;
  const int32_t m = c->count() - 1;
  return &c->points[static_cast<std::size_t>((p->index % m + m - 1) % m)];
}

class HoleWalker {
 public:
  HoleWalker(SkinContext* ctx, int j)
      : ctx_(ctx), lower_z_(ctx->sections[static_cast<std::size_t>(j)].z), tol_(point_tolerance) {
    std::size_t n = 0;
    for (std::size_t s = static_cast<std::size_t>(j); s < static_cast<std::size_t>(j) + 2; ++s)
      for (const auto& c : ctx->sections[s].contours) n += static_cast<std::size_t>(c->count());
    limit_ = 4 * n + 16;
  }

  // The lower walk from s into *hole.
  void walk_lower(SkinPoint* s, std::vector<SkinPoint*>* hole) {
    const uint32_t ws = ++ctx_->walk_stamp;
    hole->assign(1, s);
    s->stamp = ws;
    for (std::size_t guard = 0; guard < limit_; ++guard) {
      SkinPoint* n = canonical(step(*hole, ws));
      if (!n || n == s) break;
      hole->push_back(n);
      n->stamp = ws;
    }
    if (hole->size() > 2 && !points_equal_tol(hole->back()->pos, hole->front()->pos, 3))
      hole->push_back(hole->front());
  }

  // The upper walk from s into *hole: 1, or -1 when s has no first marker
  // (the hole is not filled then).
  int walk_upper(SkinPoint* s, std::deque<SkinPoint*>* hole) {
    const uint32_t ws = ++ctx_->walk_stamp;
    hole->assign(1, s);
    s->stamp = ws;
    take(s);
    const int32_t m = s->contour->count() - 1;
    SkinPoint* p = s;
    for (int32_t k = 1; k < m; ++k) {
      p = next_point(p);
      hole->push_front(p);
      p->stamp = ws;
      if (connected(p)) break;
      take(p);
    }
    SkinPoint* marker = canonical(s->first_marker);
    if (!marker) return -1;
    hole->push_front(marker);
    if (hole->size() >= 3 && !points_equal_tol(hole->front()->pos, hole->back()->pos, 3))
      hole->push_front(hole->back());
    return 1;
  }

 private:
  // The hole closes the point's segment.
  void take(SkinPoint* p) {
    p->partner = &ctx_->hole_marker;
    ++p->contour->connected;
  }

  bool stamped(const SkinPoint* p, uint32_t ws) const { return p->stamp == ws; }

  // Whether a walk may pass the point n it has taken already.
  bool pass_test(SkinPoint* n) const {
    SkinPoint* m = canonical(n->first_marker);
    if (!m) return false;
    const SkinPoint* mm = canonical(m->first_marker);
    if (!mm || mm->index >= n->index) return !connected(prev_point(m));
    return mm->contour == n->contour;
  }

  // The next point of the outline after its last one; null ends the walk.
  SkinPoint* step(const std::vector<SkinPoint*>& hole, uint32_t ws) {
    SkinPoint* p = hole.back();
    const bool on_lower = std::fabs(static_cast<double>(lower_z_) - p->pos[2]) < tol_;
    const bool along =
        hole.size() >= 2 &&
        std::fabs(static_cast<double>(hole[hole.size() - 2]->pos[2]) - p->pos[2]) < tol_;
    int& pass = ctx_->pass;
    SkinPoint* fm = canonical(p->first_marker);
    if (on_lower) {
      if (!connected(p) && (hole.size() == 1 || !along || (!has_markers(p) && pass == 0))) {
        SkinPoint* cand = next_point(p);
        if (stamped(cand, ws)) {
          if (!pass_test(cand)) {
            pass = 0;
            return nullptr;
          }
          pass = 1;
        }
        take(p);
        return cand;
      }
      if ((fm && !stamped(fm, ws)) || pass == 1) {
        pass = 0;
        return fm;
      }
      return nullptr;
    }
    SkinPoint* q = prev_point(p);
    if (!connected(q) && ((!stamped(q, ws) && !along) || !has_markers(p) || pass == 1)) {
      take(q);
      pass = 0;
      return q;
    }
    if (fm && along && (!stamped(fm, ws) || pass == 1)) {
      pass = 0;
      return fm;
    }
    return nullptr;
  }

  SkinContext* ctx_;
  float lower_z_;
  double tol_;
  std::size_t limit_ = 0;
};

// The outline as a polygon pushed on the section's hole list; null when
// memory ran out.
template <class Points>
IntersectionPolygon* hole_polygon(const Points& pts, SkinSection* s) {
  int err = 0;
  IntersectionPolygon* plg = plg_list_push_new(&s->holes, 0, 0, &err);
  if (!plg) return nullptr;
  for (const SkinPoint* p : pts)
    if (!plg_add_point(plg, p->pos, nullptr, 0)) return nullptr;
  return plg;
}

// A contour as a polygon of its records.
struct ContourPolygon {
  IntersectionPolygon* plg = nullptr;
  ~ContourPolygon() { plg_destroy(plg); }
  bool make(const SkinContour& c) {
    if (!plg_new(&plg, 0)) return false;
    for (const SkinPoint& p : c.points)
      if (!plg_add_point(plg, p.pos, nullptr, 0)) return false;
    return true;
  }
};

int fail(int* failure) {
  if (failure) *failure = 1;
  return 0;
}

}  // namespace

int skin_fill_polygon(int reverse, const IntersectionPolygon* plg, int section, int32_t* tri_count,
                      SkinContext* ctx, int* failure) {
  if (!ctx || section < 0 || static_cast<std::size_t>(section) >= ctx->sections.size())
    return fail(failure);
  SkinSection& s = ctx->sections[static_cast<std::size_t>(section)];
  TriCell* made = nullptr;
  int n = 0, err = 0, special = 0;
  PolyFillOptions opt;
  if (!plg_fill_closed(plg, &made, &opt, &n, &special, &err, &ctx->mesh)) {
    trilist_free(&made, &ctx->mesh);
    return fail(failure);
  }
  TriCell* last = nullptr;
  for (TriCell* c = made; c; c = c->next) {
    last = c;
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    if (reverse) toptri_flip(t, 1, 2);
    toptri_compute_normal(t);
  }
  if (last) {
    last->next = s.fill_triangles;
    s.fill_triangles = made;
  }
  s.fill_count += n;
  if (tri_count) *tri_count += n;
  return 1;
}

int skin_fill_holes(int32_t* tri_count, int j, SkinContext* ctx, int* failure) {
  if (!ctx || !ctx->params.fill_holes) return 1;
  if (j < 0 || static_cast<std::size_t>(j) + 1 >= ctx->sections.size()) return fail(failure);
  SkinSection& lower = ctx->sections[static_cast<std::size_t>(j)];
  SkinSection& upper = ctx->sections[static_cast<std::size_t>(j) + 1];
  const int reverse = skin_pair_falls(ctx, j);
  try {
    HoleWalker walker(ctx, j);
    std::vector<SkinPoint*> hole;
    for (auto& c : lower.contours) {
      if (c->full()) continue;
      for (int32_t i = 0; i + 1 < c->count(); ++i) {
        SkinPoint* p = &c->points[static_cast<std::size_t>(i)];
        if (connected(p)) continue;
        walker.walk_lower(p, &hole);
        IntersectionPolygon* plg = hole_polygon(hole, &lower);
        if (!plg) return fail(failure);
        if (plg->count > 3 && !skin_fill_polygon(reverse, plg, j, tri_count, ctx, failure))
          return 0;
      }
    }
    if (!ctx->params.upper_walks) return 1;
    std::deque<SkinPoint*> up;
    for (auto& c : upper.contours) {
      if (c->connected == 0) continue;
      for (int32_t i = 0; i + 1 < c->count(); ++i) {
        SkinPoint* p = &c->points[static_cast<std::size_t>(i)];
        if (connected(p)) continue;
        const int r = walker.walk_upper(p, &up);
        IntersectionPolygon* plg = hole_polygon(up, &lower);
        if (!plg) return fail(failure);
        if (r == 1 && plg->count > 3 &&
            !skin_fill_polygon(reverse, plg, j, tri_count, ctx, failure))
          return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    return fail(failure);
  }
  return 1;
}

int skin_cap_section(int top, int32_t* tri_count, int section, SkinContext* ctx, int* failure) {
  if (!ctx || !ctx->params.fill_holes) return 1;
  if (section < 0 || static_cast<std::size_t>(section) >= ctx->sections.size())
    return fail(failure);
  // The strips run the lower contour forwards: the bottom cap turns against
  // it, the top cap with it (the other way round when the stack falls).
  const int pair = top ? section - 1 : section;
  const int falls = skin_pair_falls(ctx, pair);
  const int reverse = top ? falls : !falls;
  for (const auto& c : ctx->sections[static_cast<std::size_t>(section)].contours) {
    if (c->count() <= 3) continue;
    ContourPolygon cp;
    if (!cp.make(*c)) return fail(failure);
    if (!skin_fill_polygon(reverse, cp.plg, section, tri_count, ctx, failure)) return 0;
  }
  return 1;
}

int skin_fill_untouched(int upper, int32_t* tri_count, int section, SkinContext* ctx,
                        int* failure) {
  if (!ctx || !ctx->params.fill_holes) return 1;
  if (section < 0 || static_cast<std::size_t>(section) >= ctx->sections.size())
    return fail(failure);
  // The upper section of the pair ends the strips above it as a bottom cap
  // would, the lower one ends those below it as a top cap would.
  const int falls = skin_pair_falls(ctx, upper ? section - 1 : section);
  const int reverse = upper ? !falls : falls;
  for (const auto& c : ctx->sections[static_cast<std::size_t>(section)].contours) {
    if (c->connected != 0) continue;
    ContourPolygon cp;
    if (!cp.make(*c)) return fail(failure);
    if (!skin_fill_polygon(reverse, cp.plg, section, tri_count, ctx, failure)) return 0;
  }
  return 1;
}
