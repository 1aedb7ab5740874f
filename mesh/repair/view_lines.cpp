// Outline crossings and hidden lines.
#include "mesh/repair/view_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "mesh/cut.h"
#include "mesh/mesh_context.h"
#include "mesh/predicates.h"
#include "mesh/repair/segment_tree.h"
#include "mesh/repair/view_prepare.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

constexpr double kFloatEps = 1.1920929e-7;
constexpr double kDetParallel = 1e-30;
constexpr double kPlaneParallel = 1e-6;
// A polyline gets at most this many points in a row for one of its segments:
// a guard against a crossing that rounding would otherwise find again.
constexpr int kMaxSplitsPerSegment = 1000;

double tol() { return point_tolerance; }

bool equal_2d(const float* a, const float* b) { return points_equal_tol(a, b, 2) != 0; }

void segment_box(const float* a, const float* b, float* box) {
  box_of_points(a, b, box);
  box_widen(box, tol());
}

// A grid of n_[0] x n_[1] cells over (x, y) from lo_, step_ apart.
class CellGrid {
 protected:
  // Cells of about w * h / target each (at most cap a side), a quarter as
  // many while the boxes' cells run beyond slack a box plus one a cell.
  template <class Boxes, class BoxOf>
  void size_cells(double x0, double y0, double w, double h, double target, int64_t cap,
                  std::size_t slack, const Boxes& boxes, BoxOf box_of) {
    lo_[0] = x0;
    lo_[1] = y0;
    for (;;) {
      const double side = std::sqrt(w * h / target);
      n_[0] = std::clamp(static_cast<int64_t>(w / side) + 1, int64_t(1), cap);
      n_[1] = std::clamp(static_cast<int64_t>(h / side) + 1, int64_t(1), cap);
      step_[0] = w / double(n_[0]);
      step_[1] = h / double(n_[1]);
      std::size_t total = 0;
      for (const auto& b : boxes) {
        int64_t c[4];
        cells_of(box_of(b), c);
        total += std::size_t((c[2] - c[0] + 1) * (c[3] - c[1] + 1));
      }
      if (total <= slack * boxes.size() + std::size_t(n_[0] * n_[1]) || target <= 1.0) break;
      target /= 4.0;
    }
  }

  int64_t cell(double v, int axis) const {
    const double f = std::floor((v - lo_[axis]) / step_[axis]);
    if (!(f >= 0.0)) return 0;  // below, or not a number
    return std::min(static_cast<int64_t>(std::min(f, 1e12)), n_[axis] - 1);
  }
  // The cell range of the box in x and y: x0, y0, x1, y1. A box's side
  // that is not a number spans the grid.
  void cells_of(const float* box, int64_t* c) const {
    for (int a = 0; a < 2; ++a) {
      const bool odd = std::isnan(box[a]) || std::isnan(box[a + 3]);
      c[a] = odd ? 0 : cell(box[a], a);
      c[a + 2] = odd ? n_[a] - 1 : cell(box[a + 3], a);
      if (c[a + 2] < c[a]) c[a + 2] = c[a];
    }
  }

  double lo_[2] = {0, 0}, step_[2] = {1, 1};
  int64_t n_[2] = {1, 1};
};

// Boxes by id in a grid over (x, y): each id in every cell of its box (and
// maybe more); a query gives, in id order, exactly the ids whose boxes meet
// the box as SegmentTree::meets has it. Only for finite boxes.
class SegmentGrid : CellGrid {
 public:
  void build(const std::vector<SegmentTree::Item>& items) {
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const SegmentTree::Item& it : items)
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], double(it.box[a]));
        hi[a] = std::max(hi[a], double(it.box[a + 3]));
      }
    if (items.empty()) lo[0] = lo[1] = hi[0] = hi[1] = 0.0;
    const double w = std::max(hi[0] - lo[0], 1e-9), h = std::max(hi[1] - lo[1], 1e-9);
    size_cells(lo[0], lo[1], w, h, std::max(1.0, double(items.size())), 2048, 8, items,
               [](const SegmentTree::Item& it) { return it.box; });
    cells_.assign(std::size_t(n_[0] * n_[1]), {});
    for (const SegmentTree::Item& it : items) insert(it.id, it.box);
  }

  // Adds the id or gives it its new box.
  void insert(int32_t id, const float* box) {
    const std::size_t k = std::size_t(id);
    if (k >= boxes_.size()) {
      boxes_.resize(k + 1);
      ranges_.resize(k + 1, Range{0, 0, -1, -1});
    }
    std::copy(box, box + 6, boxes_[k].data());
    const Range r = range_of(box);
    Range& have = ranges_[k];
    if (r.x0 >= have.x0 && r.x1 <= have.x1 && r.y0 >= have.y0 && r.y1 <= have.y1) return;
    for (int64_t y = r.y0; y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x) cells_[std::size_t(y * n_[0] + x)].push_back(id);
    have = r;
  }

  void query(const float* box, std::vector<int32_t>& out) const {
    out.clear();
    const Range r = range_of(box);
    for (int64_t y = r.y0; y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x)
        for (int32_t id : cells_[std::size_t(y * n_[0] + x)])
          if (SegmentTree::meets(boxes_[std::size_t(id)].data(), box)) out.push_back(id);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  struct Range {
    int64_t x0, y0, x1, y1;
  };
  Range range_of(const float* box) const {
    int64_t c[4];
    cells_of(box, c);
    return Range{c[0], c[1], c[2], c[3]};
  }

  std::vector<std::vector<int32_t>> cells_;
  std::vector<std::array<float, 6>> boxes_;
  std::vector<Range> ranges_;
};

bool box_finite(const float* box) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(box[k])) return false;
  return true;
}

// The segments of the outline in a box tree, by id; each id knows its
// polygon and its place there.
struct OutlineSegments {
  struct Ref {
    int32_t polygon;
    int32_t index;
  };
  std::vector<IntersectionPolygon*> polygons;
  std::vector<std::vector<int32_t>> ids;  // per polygon, per segment
  std::vector<Ref> refs;                   // by id
  // By id, what the candidate tests ask of a segment again and again: its
  // box (segment_box), its length and direction in (x, y) as
  // vec_normalize_n makes them (ok 0 when it fails).
  struct Shape {
    float box[6];
    double dir[2];
    double len;
    int ok;
  };
  std::vector<Shape> shapes;
  SegmentTree tree;
  // The grid instead of the tree while every box is finite.
  SegmentGrid grid;
  bool use_grid = true;

  void add(int32_t id, const float* box) {
    if (use_grid)
      grid.insert(id, box);
    else
      tree.insert(id, box);
  }
  void query(const float* box, std::vector<int32_t>& out) const {
    if (use_grid) {
      grid.query(box, out);
      return;
    }
    out.clear();
    tree.query(box, [&](const SegmentTree::Item& it) { out.push_back(it.id); });
    std::sort(out.begin(), out.end());
  }

  void box_of(int32_t id, float* box) const {
    const Ref& r = refs[std::size_t(id)];
    const IntersectionPolygon* p = polygons[std::size_t(r.polygon)];
    segment_box(p->points[r.index].pos, p->points[r.index + 1].pos, box);
  }

  // The shape of the id's segment as its points are now.
  void shape_of(int32_t id) {
    if (std::size_t(id) >= shapes.size()) shapes.resize(std::size_t(id) + 1);
    Shape& sh = shapes[std::size_t(id)];
    const Ref& r = refs[std::size_t(id)];
    const IntersectionPolygon* p = polygons[std::size_t(r.polygon)];
    const float* a = p->points[r.index].pos;
    const float* b = p->points[r.index + 1].pos;
    segment_box(a, b, sh.box);
    sh.dir[0] = double(b[0]) - a[0];
    sh.dir[1] = double(b[1]) - a[1];
    sh.len = std::sqrt(sh.dir[0] * sh.dir[0] + sh.dir[1] * sh.dir[1]);
    sh.ok = vec_normalize_n(sh.dir, 2);
  }

  void build(PolygonNode* outline) {
    std::vector<SegmentTree::Item> items;
    for (PolygonNode* n = outline; n; n = n->next) {
      IntersectionPolygon* p = n->polygon;
      const int32_t pi = static_cast<int32_t>(polygons.size());
      polygons.push_back(p);
      ids.emplace_back();
      if (!p) continue;
      for (int32_t i = 0; i + 1 < p->count; ++i) {
        const int32_t id = static_cast<int32_t>(refs.size());
        refs.push_back({pi, i});
        ids.back().push_back(id);
        SegmentTree::Item it{id, {}};
        box_of(id, it.box);
        items.push_back(it);
      }
    }
    shapes.resize(refs.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, refs.size(), 1024),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t k = r.begin(); k != r.end(); ++k)
                          shape_of(static_cast<int32_t>(k));
                      });
    for (const SegmentTree::Item& it : items) use_grid = use_grid && box_finite(it.box);
    if (use_grid)
      grid.build(items);
    else
      tree.build(std::move(items));
  }

  // Puts the point into polygon pc after point ic; segment ic becomes the part
  // up to the point and a new segment the rest.
  bool insert(int32_t pc, int32_t ic, const float* point) {
    IntersectionPolygon* p = polygons[std::size_t(pc)];
    if (!plg_insert_point(p, point, nullptr, ic + 1, 0)) return false;
    std::vector<int32_t>& row = ids[std::size_t(pc)];
    const int32_t id = static_cast<int32_t>(refs.size());
    refs.push_back({pc, ic + 1});
    row.insert(row.begin() + ic + 1, id);
    for (std::size_t k = std::size_t(ic) + 2; k < row.size(); ++k) ++refs[std::size_t(row[k])].index;
    shape_of(row[std::size_t(ic)]);
    shape_of(id);
    float box[6];
    box_of(row[std::size_t(ic)], box);
    float rest[6];
    box_of(id, rest);
    if (use_grid && (!box_finite(box) || !box_finite(rest))) {
      // A box out of the grid's reach: the tree from here on.
      std::vector<SegmentTree::Item> items(refs.size());
      for (std::size_t k = 0; k < refs.size(); ++k) {
        items[k].id = static_cast<int32_t>(k);
        box_of(items[k].id, items[k].box);
      }
      tree.build(std::move(items));
      use_grid = false;
      return true;
    }
    add(row[std::size_t(ic)], box);
    add(id, rest);
    return true;
  }
};

// segments_parallel with the segments' shapes at hand.
bool shapes_parallel(const float* a0, const float* a1, const OutlineSegments::Shape& sa,
                     const float* b0, const float* b1, const OutlineSegments::Shape& sb) {
  const double t = tol();
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(double(a1[k]) - a0[k]) <= t && std::fabs(double(b0[k]) - a0[k]) <= t &&
        std::fabs(double(b1[k]) - a0[k]) <= t)
      return true;
  }
  if (!sa.ok || !sb.ok) return true;
  return std::fabs(vec_dot_n(sa.dir, sb.dir, 2)) >= 1.0 - t;
}

// segment_touch_point with c's shape at hand.
bool shape_touch_point(const float* a0, const float* a1, const float* c0, const float* c1,
                       const OutlineSegments::Shape& sc, float* point) {
  const double t = tol();
  const float* cbox = sc.box;
  if (!point_in_box(cbox, a0, 2) && !point_in_box(cbox, a1, 2)) return false;
  const double len = sc.len;
  if (!sc.ok) return false;
  const double* dir = sc.dir;
  for (const float* q : {a0, a1}) {
    if (!point_in_box(cbox, q, 2)) continue;
    const double qx = double(q[0]) - c0[0], qy = double(q[1]) - c0[1];
    const double sp = qx * dir[0] + qy * dir[1];
    const double dist = std::fabs(qx * dir[1] - qy * dir[0]);
    if (!(dist < t) || !(sp > t) || !(sp < len - t)) continue;
    const double f = sp / len;
    for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(c0[k] + f * (double(c1[k]) - c0[k]));
    return true;
  }
  return false;
}

// Whether segments_cross_2d of a and b splits b (its split_b), with b's
// point; the rest of its answer is not needed here.
bool crossing_splits_b(const float* a0, const float* a1, const float* b0, const float* b1,
                       float* pb) {
  const double h = 100.0 * tol();
  const double ax = double(a1[0]) - a0[0], ay = double(a1[1]) - a0[1];
  const double bx = double(b1[0]) - b0[0], by = double(b1[1]) - b0[1];
  const double det = ax * by - ay * bx;
  if (std::fabs(det) <= kDetParallel) return false;
  const double rx = double(b0[0]) - a0[0], ry = double(b0[1]) - a0[1];
  const double e = (rx * ay - ry * ax) / det;
  if (!(e >= 0.0 && e <= 1.0)) return false;
  const double d = (rx * by - ry * bx) / det;
  const bool d_in = d >= 0.0 && d <= 1.0;
  const bool d_near = (d >= -h && d < 0.0) || (d > 1.0 && d <= 1.0 + h);
  if (!d_in && !d_near) return false;
  for (int k = 0; k < 3; ++k) pb[k] = static_cast<float>(b0[k] + e * (double(b1[k]) - b0[k]));
  return !equal_2d(pb, b0) && !equal_2d(pb, b1);
}

// The segment tests for current segment (pa, i) against candidate c; the
// point for c's polygon when c is to be split.
bool candidate_split(const OutlineSegments& s, int32_t pa, int32_t i, int32_t cid, float* point) {
  const OutlineSegments::Ref& c = s.refs[std::size_t(cid)];
  const IntersectionPolygon* a = s.polygons[std::size_t(pa)];
  const IntersectionPolygon* pc = s.polygons[std::size_t(c.polygon)];
  const float* a0 = a->points[i].pos;
  const float* a1 = a->points[i + 1].pos;
  const float* c0 = pc->points[c.index].pos;
  const float* c1 = pc->points[c.index + 1].pos;
  const OutlineSegments::Shape& sa = s.shapes[std::size_t(s.ids[std::size_t(pa)][std::size_t(i)])];
  const OutlineSegments::Shape& sc = s.shapes[std::size_t(cid)];
  if (shapes_parallel(a0, a1, sa, c0, c1, sc)) return shape_touch_point(a0, a1, c0, c1, sc, point);
  // segments_may_cross: no neighbour in one polygon, no point-sized candidate.
  if (c.polygon == pa) {
    if (c.index == i || c.index == i - 1) return false;
    if (i == 0 && c.index == a->count - 2) return false;
  }
  if (equal_2d(c0, c1)) return false;
  return crossing_splits_b(a0, a1, c0, c1, point);
}

// Splits the candidates that segment by segment cross polygon pa. After a
// split the segment is searched again from the split candidate on: the ones
// before it stay as they were and the tree would give back the same set, but
// for the split candidate's shorter part and its new rest (the largest id).
bool polygon_split_crossings(OutlineSegments& s, int32_t pa) {
  IntersectionPolygon* a = s.polygons[std::size_t(pa)];
  if (!a || a->count < 2 || a->kind == kSectionKind) return true;
  std::vector<int32_t> found, next;
  for (int32_t i = 0; i + 1 < a->count; ++i) {
    const float* a0 = a->points[i].pos;
    const float* a1 = a->points[i + 1].pos;
    if (equal_2d(a0, a1)) continue;
    float box[6];
    segment_box(a0, a1, box);
    box[2] = std::numeric_limits<float>::lowest();
    s.query(box, found);
    int splits = 0;
    std::size_t from = 0;
    while (splits < kMaxSplitsPerSegment) {
      bool split = false;
      for (std::size_t j = from; j < found.size(); ++j) {
        const int32_t cid = found[j];
        const OutlineSegments::Ref c = s.refs[std::size_t(cid)];
        if (s.polygons[std::size_t(c.polygon)]->kind == kSectionKind) continue;
        float point[3];
        if (!candidate_split(s, pa, i, cid, point)) continue;
        if (!s.insert(c.polygon, c.index, point)) return false;
        if (c.polygon == pa && c.index < i) ++i;
        ++splits;
        split = true;
        // The set the tree would give now, in id order.
        next.clear();
        float cbox[6];
        s.box_of(cid, cbox);
        if (SegmentTree::meets(cbox, box)) next.push_back(cid);
        next.insert(next.end(), found.begin() + std::ptrdiff_t(j) + 1, found.end());
        const int32_t added = static_cast<int32_t>(s.refs.size()) - 1;
        s.box_of(added, cbox);
        if (SegmentTree::meets(cbox, box)) next.push_back(added);
        found.swap(next);
        from = 0;
        break;
      }
      if (!split) break;
    }
  }
  return true;
}

// The triangle's corners as (x, y) pairs.
void corners_2d(const float* const c[3], float* uv) {
  for (int k = 0; k < 3; ++k) {
    uv[2 * k] = c[k][0];
    uv[2 * k + 1] = c[k][1];
  }
}

}  // namespace

int vec_normalize_n(double* v, int n) {
  double l = 0.0;
  for (int i = 0; i < n; ++i) l += v[i] * v[i];
  l = std::sqrt(l);
  if (std::fabs(l) <= kFloatEps) return 0;
  for (int i = 0; i < n; ++i) v[i] /= l;
  return 1;
}

double vec_dot_n(const double* a, const double* b, int n) {
  double d = 0.0;
  for (int i = 0; i < n; ++i) d += a[i] * b[i];
  return d;
}

void point_midpoint(const float* a, const float* b, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>((double(a[k]) + b[k]) / 2.0);
}

int segments_parallel(const float* a0, const float* a1, const float* b0, const float* b1) {
  const double t = tol();
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(double(a1[k]) - a0[k]) <= t && std::fabs(double(b0[k]) - a0[k]) <= t &&
        std::fabs(double(b1[k]) - a0[k]) <= t)
      return 1;
  }
  double da[2] = {double(a1[0]) - a0[0], double(a1[1]) - a0[1]};
  double db[2] = {double(b1[0]) - b0[0], double(b1[1]) - b0[1]};
  if (!vec_normalize_n(da, 2) || !vec_normalize_n(db, 2)) return 1;
  return std::fabs(vec_dot_n(da, db, 2)) >= 1.0 - t ? 1 : 0;
}

int segments_cross_2d(float* pa, const float* a0, const float* a1, const float* b0,
                      const float* b1, int* split_a, float* pb, int* split_b) {
  *split_a = *split_b = 0;
  const double h = 100.0 * tol();
  const double ax = double(a1[0]) - a0[0], ay = double(a1[1]) - a0[1];
  const double bx = double(b1[0]) - b0[0], by = double(b1[1]) - b0[1];
  const double det = ax * by - ay * bx;
  if (std::fabs(det) <= kDetParallel) return 0;
  const double rx = double(b0[0]) - a0[0], ry = double(b0[1]) - a0[1];
  const double d = (rx * by - ry * bx) / det;
  const double e = (rx * ay - ry * ax) / det;
  for (int k = 0; k < 3; ++k) {
    pa[k] = static_cast<float>(a0[k] + d * (double(a1[k]) - a0[k]));
    pb[k] = static_cast<float>(b0[k] + e * (double(b1[k]) - b0[k]));
  }
  const bool d_in = d >= 0.0 && d <= 1.0;
  const bool e_in = e >= 0.0 && e <= 1.0;
  const bool d_near = (d >= -h && d < 0.0) || (d > 1.0 && d <= 1.0 + h);
  const bool e_near = (e >= -h && e < 0.0) || (e > 1.0 && e <= 1.0 + h);
  const bool pa_inner = !equal_2d(pa, a0) && !equal_2d(pa, a1);
  const bool pb_inner = !equal_2d(pb, b0) && !equal_2d(pb, b1);
  if (d_in && e_in) {
    *split_a = pa_inner;
    *split_b = pb_inner;
  } else if (d_in && e_near) {
    *split_a = pa_inner;
  } else if (d_near && e_in) {
    *split_b = pb_inner;
  }
  return *split_a || *split_b ? 1 : 0;
}

int segment_touch_point(const float* a0, const float* a1, const float* c0, const float* c1,
                        float* point) {
  const double t = tol();
  float cbox[6];
  segment_box(c0, c1, cbox);
  if (!point_in_box(cbox, a0, 2) && !point_in_box(cbox, a1, 2)) return 0;
  double dir[2] = {double(c1[0]) - c0[0], double(c1[1]) - c0[1]};
  const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
  if (!vec_normalize_n(dir, 2)) return 0;
  for (const float* q : {a0, a1}) {
    if (!point_in_box(cbox, q, 2)) continue;
    const double qx = double(q[0]) - c0[0], qy = double(q[1]) - c0[1];
    const double s = qx * dir[0] + qy * dir[1];
    const double dist = std::fabs(qx * dir[1] - qy * dir[0]);
    if (!(dist < t) || !(s > t) || !(s < len - t)) continue;
    const double f = s / len;
    for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(c0[k] + f * (double(c1[k]) - c0[k]));
    return 1;
  }
  return 0;
}

int ray_triangle_hit(const float* const corners[3], const float* top, const float* bottom,
                     float* hit, int* code, double* param) {
  *code = 3;
  if (points_equal_tol(corners[0], corners[1], 3) || points_equal_tol(corners[1], corners[2], 3) ||
      points_equal_tol(corners[0], corners[2], 3) || points_equal_tol(top, bottom, 3))
    return 0;
  double e1[3], e2[3], d[3], w[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = double(corners[1][k]) - corners[0][k];
    e2[k] = double(corners[2][k]) - corners[0][k];
    d[k] = double(bottom[k]) - top[k];
    w[k] = double(corners[0][k]) - top[k];
  }
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  double du[3] = {d[0], d[1], d[2]};
  if (!vec_normalize_n(n, 3) || !vec_normalize_n(du, 3)) return 1;
  if (std::fabs(vec_dot_n(n, du, 3)) < kPlaneParallel) return 1;
  const double s = vec_dot_n(n, w, 3) / vec_dot_n(n, d, 3);
  if (param) *param = s;
  if (s < 0.0 || s > 1.0) return 1;
  for (int k = 0; k < 3; ++k) hit[k] = static_cast<float>(top[k] + s * d[k]);
  float uv[6];
  corners_2d(corners, uv);
  const int in = point_in_polygon_uv(hit[0], hit[1], uv, 3, nullptr);
  *code = in == 1 ? 2 : in == 2 ? 1 : 3;
  return 1;
}

int outline_split_crossings(PolygonNode* outline, int* err, MeshContext* /*view*/) {
  plg_list_free_edges(outline);
  try {
    OutlineSegments s;
    s.build(outline);
    for (int32_t p = 0; p < static_cast<int32_t>(s.polygons.size()); ++p)
      if (!polygon_split_crossings(s, p)) {
        if (err) *err = 1;
        return 0;
      }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

namespace {

inline bool boxes_meet(const float* a, const float* b, uint32_t dims) {
  if (dims == 3)
    return static_cast<bool>((a[0] <= b[3]) & (b[0] <= a[3]) & (a[1] <= b[4]) & (b[1] <= a[4]) &
                             (a[2] <= b[5]) & (b[2] <= a[5]));
  return box_overlaps_inline(a, b, static_cast<int>(dims));
}

// Whether the triangle of record r hides the midpoint m (the column box
// holds m widened by the tolerance and the whole tree in z).
// record_hides once the record's box is known to meet the column box.
bool all_finite(const float* const corners[3], const float* top, const float* bottom) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(corners[0][k]) || !std::isfinite(corners[1][k]) ||
        !std::isfinite(corners[2][k]) || !std::isfinite(top[k]) || !std::isfinite(bottom[k]))
      return false;
  return true;
}

bool met_record_hides(const TriRecord* r, const float* m, const float* top, const float* bottom,
                      const double* depth, double t) {
  const TopoTriangle* tri = r->topo;
  if (!tri) return false;
  if (!depth && m[2] > r->box[5]) return false;
  const float* corners[3] = {vertex_point(tri->v[0]), vertex_point(tri->v[1]),
                             vertex_point(tri->v[2])};
  float uv[6];
  corners_2d(corners, uv);
  const int in = point_in_polygon_uv(m[0], m[1], uv, 3, nullptr);
  if (in == 0) return false;
  // The vertical line meets the plane at m's own (x, y) when every number
  // is finite, so a midpoint on the triangle's border is never strictly
  // inside at the hit either.
  if (in == 2 && all_finite(corners, top, bottom)) return false;
  float hit[3];
  int code = 3;
  if (!ray_triangle_hit(corners, top, bottom, hit, &code, nullptr) || code != 2) return false;
  if (points_equal_tol(hit, m, 3) || !(hit[2] > m[2])) return false;
  if (depth && !(hit[2] < *depth + t)) return false;
  return true;
}

bool record_hides(const TriRecord* r, const float* box, uint32_t dims, const float* m,
                  const float* top, const float* bottom, const double* depth, double t) {
  return r && boxes_meet(r->box, box, dims) && met_record_hides(r, m, top, bottom, depth, t);
}

// Whether a triangle of the leaves under n that meet the box hides the
// midpoint m. Reads the tree only (no stamps, no lists): a record held by
// several leaves is tested again, with the same answer.
bool column_hides(const TreeNode* n, const float* box, uint32_t dims, const float* m,
                  const float* top, const float* bottom, const double* depth, double t) {
  if (!boxes_meet(n->box, box, dims)) return false;
  if (n->left)
    return column_hides(n->left, box, dims, m, top, bottom, depth, t) ||
           column_hides(n->right, box, dims, m, top, bottom, depth, t);
  for (const TriCell* c = n->tris; c; c = c->next)
    if (record_hides(c->tri, box, dims, m, top, bottom, depth, t)) return true;
  return false;
}

// The view tree's records in a grid of columns over (x, y): each record in
// every cell its box meets, so that the cells a column box meets hold every
// record the tree walk would test (and maybe more, which the box test drops).
class ColumnGrid : CellGrid {
 public:
  bool build(const TreeNode* root) {
    std::vector<const TriRecord*> recs;
    gather(root, recs);
    std::sort(recs.begin(), recs.end());
    recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
    if (recs.empty()) return false;
    const double w = std::max(double(root->box[3]) - root->box[0], 1e-9);
    const double h = std::max(double(root->box[4]) - root->box[1], 1e-9);
    // About two records a cell; coarser while the records' cells run far
    // beyond the records.
    size_cells(root->box[0], root->box[1], w, h, std::max(1.0, double(recs.size()) / 2.0), 4096,
               16, recs, [](const TriRecord* r) { return r->box; });
    start_.assign(std::size_t(n_[0] * n_[1] + 1), 0);
    for (const TriRecord* r : recs) for_cells(r->box, [&](std::size_t k) { ++start_[k + 1]; });
    for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    std::vector<uint32_t> at(start_.begin(), start_.end() - 1);
    items_.resize(start_.back());
    for (const TriRecord* r : recs)
      for_cells(r->box, [&](std::size_t k) {
        Entry& e = items_[at[k]++];
        std::copy(r->box, r->box + 6, e.box);
        e.rec = r;
      });
    // Each cell's records from the highest top down (a top that is not a
    // number first), so that a search for hiders above a point can stop.
    for (std::size_t k = 0; k + 1 < start_.size(); ++k)
      std::stable_sort(items_.begin() + start_[k], items_.begin() + start_[k + 1],
                       [](const Entry& a, const Entry& b) {
                         if (std::isnan(a.box[5])) return !std::isnan(b.box[5]);
                         return a.box[5] > b.box[5];
                       });
    return true;
  }

  // Whether a record in the cells the box meets whose box meets it (in
  // dims coordinates) answers yes.
  // With below (or null), records whose top lies below *below are passed by.
  template <class Fn>
  bool any(const float* box, uint32_t dims, const float* below, Fn&& fn) const {
    bool hit = false;
    for_cells(box, [&](std::size_t k) {
      for (uint32_t j = start_[k]; !hit && j < start_[k + 1]; ++j) {
        if (below && *below > items_[j].box[5]) break;  // so are the ones after it
        if (boxes_meet(items_[j].box, box, dims)) hit = fn(items_[j].rec);
      }
    });
    return hit;
  }

 private:
  static void gather(const TreeNode* n, std::vector<const TriRecord*>& recs) {
    if (n->left) {
      gather(n->left, recs);
      gather(n->right, recs);
      return;
    }
    for (const TriCell* c = n->tris; c; c = c->next)
      if (c->tri) recs.push_back(c->tri);
  }

  template <class Fn>
  void for_cells(const float* box, Fn&& fn) const {
    int64_t c[4];
    cells_of(box, c);
    for (int64_t y = c[1]; y <= c[3]; ++y)
      for (int64_t x = c[0]; x <= c[2]; ++x) fn(std::size_t(y * n_[0] + x));
  }

  std::vector<uint32_t> start_;
  struct Entry {
    float box[6];  // the record's
    const TriRecord* rec;
  };
  std::vector<Entry> items_;
};

}  // namespace

namespace {

int visibility(const IntersectionPolygon* plg, int32_t index, const double* depth,
               const PolygonNode* sections, MeshContext* view, const ColumnGrid* grid) {
  if (plg->kind == kSectionKind) return 1;
  const float* a = plg->points[index].pos;
  const float* b = plg->points[index + 1].pos;
  float m[3];
  point_midpoint(a, b, m);
  const double t = tol();
  int cls = 1;
  if (view && view->tree) {
    const float* root = view->tree->box;
    // Only triangles whose outline holds the midpoint can hide the segment:
    // the column over the midpoint, widened by the tolerance.
    float box[6];
    box_of_points(m, m, box);
    box_widen(box, t);
    box[2] = static_cast<float>(root[2] - t);
    box[5] = static_cast<float>(root[5] + t);
    const float top[3] = {m[0], m[1], root[5]};
    const float bottom[3] = {m[0], m[1], root[2]};
    const bool hides =
        grid ? grid->any(box, view->dims, depth ? nullptr : &m[2],
                         [&](const TriRecord* r) {
                           return met_record_hides(r, m, top, bottom, depth, t);
                         })
             : column_hides(view->tree, box, view->dims, m, top, bottom, depth, t);
    if (hides) cls = 2;
  }
  if (cls == 1 && sections && curve_nesting_parity(m[0], m[1], sections, 2)) cls = 2;
  return cls;
}

}  // namespace

int segment_visibility(const IntersectionPolygon* plg, int32_t index, const double* depth,
                       const PolygonNode* sections, int* /*err*/, MeshContext* view) {
  return visibility(plg, index, depth, sections, view, nullptr);
}

int outline_classify(const OutlineClassify& job) {
  // Every segment's class first, spread over the threads (each answer reads
  // the tree only), then the runs in order.
  struct Seg {
    const PolygonNode* node;
    const IntersectionPolygon* p;
    int32_t i;
  };
  std::vector<Seg> segs;
  std::vector<unsigned char> cls;
  ColumnGrid grid;
  bool have_grid = false;
  try {
    for (PolygonNode* n = job.outline; n; n = n->next) {
      const IntersectionPolygon* p = n->polygon;
      if (!p) continue;
      for (int32_t i = 0; i + 1 < p->count; ++i)
        if (!points_equal_tol(p->points[i].pos, p->points[i + 1].pos, 3)) segs.push_back({n, p, i});
    }
    cls.assign(segs.size(), 0);
    if (job.view && job.view->tree && !segs.empty()) have_grid = grid.build(job.view->tree);
  } catch (const std::bad_alloc&) {
    if (job.err) *job.err = 1;
    return 0;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, segs.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k)
                        cls[k] = static_cast<unsigned char>(
                            visibility(segs[k].p, segs[k].i, job.depth, job.sections, job.view,
                                       have_grid ? &grid : nullptr));
                    });
  std::size_t k = 0;
  for (PolygonNode* n = job.outline; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (!p) continue;
    int last = 0;
    IntersectionPolygon* current = nullptr;
    for (; k < segs.size() && segs[k].node == n; ++k) {
      const float* a = p->points[segs[k].i].pos;
      const float* b = p->points[segs[k].i + 1].pos;
      const int c = cls[k];
      if (c == 0) return 0;
      if (c != last) {
        PolygonNode** list = c == 1 ? job.visible : job.hidden;
        current = plg_list_push_new(list, 0, 0, job.err);
        if (!current) return 0;
        ++*(c == 1 ? job.visible_count : job.hidden_count);
        if (!plg_add_point(current, a, nullptr, 0)) {
          if (job.err) *job.err = 1;
          return 0;
        }
        last = c;
      }
      if (!plg_add_point(current, b, nullptr, 0)) {
        if (job.err) *job.err = 1;
        return 0;
      }
    }
  }
  return 1;
}
