// Loop tests on any loop point record: a loop is `count` points, the last
// repeating the first, and uv(point) gives a point's (u, v) as trimk::TrimUV.
// Both triangulation engines use them with their own points and tolerances.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"
#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace loop_tests {

// The parameter box of a loop's points.
template <typename Point, typename UV>
void loop_box(const Point* points, size_t count, vdm::LoopBox* box, UV uv) {
  vdm::LoopBox b{1e30, 1e30, -1e30, -1e30};
  for (size_t k = 0; k < count; ++k) {
    const trimk::TrimUV& p = uv(points[k]);
    if (p.u < b.umin) b.umin = p.u;
    if (p.u > b.umax) b.umax = p.u;
    if (p.v < b.vmin) b.vmin = p.v;
    if (p.v > b.vmax) b.vmax = p.v;
  }
  *box = b;
}

// 1 when the points (closing repeat excluded) fall into more than one of:
// outside, strictly inside, on the rectangle's border.
template <typename Point, typename UV>
int loop_straddles_rect(double ulo, double uhi, double vlo, double vhi, const Point* points, size_t count, UV uv) {
  int seen = -1;
  for (size_t k = 0; k + 1 < count; ++k) {
    const trimk::TrimUV& p = uv(points[k]);
    int where;
    if (p.u < ulo || p.u > uhi || p.v < vlo || p.v > vhi)
      where = 0;
    else if (ulo < p.u && p.u < uhi && vlo < p.v && p.v < vhi)
      where = 1;
    else
      where = 2;
    if (seen < 0)
      seen = where;
    else if (where != seen)
      return 1;
  }
  return 0;
}

inline int rect_inside_box(const vdm::LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return ulo >= b.umin && uhi <= b.umax && vlo >= b.vmin && vhi <= b.vmax ? 1 : 0;
}

inline int box_inside_rect(const vdm::LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return ulo <= b.umin && uhi >= b.umax && vlo <= b.vmin && vhi >= b.vmax ? 1 : 0;
}

inline int box_meets_rect(const vdm::LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return !(ulo > b.umax || uhi < b.umin || vlo > b.vmax || vhi < b.vmin) ? 1 : 0;
}

// Rectangle classes (vdm::kRectHoldsLoop, kRectOdd, else the parity of the
// loops around it) of loops 0..loop_count-1; loop(k, &points, &count) gives
// loop k's points.
template <typename Point, typename LoopAt, typename UV>
int classify_cell_rect(size_t loop_count, LoopAt loop, const vdm::LoopBox* boxes, double ulo, double uhi,
                       double vlo, double vhi, int* crossing, UV uv) {
  *crossing = 0;
  int around = 0;
  for (size_t k = 0; k < loop_count; ++k) {
    const vdm::LoopBox& b = boxes[k];
    if (*crossing) {
      if (loop_tests::box_inside_rect(b, ulo, uhi, vlo, vhi)) return vdm::kRectHoldsLoop;
    } else if (loop_tests::rect_inside_box(b, ulo, uhi, vlo, vhi)) {
      const Point* points = nullptr;
      size_t count = 0;
      loop(k, &points, &count);
      if (loop_tests::loop_straddles_rect(ulo, uhi, vlo, vhi, points, count, uv))
        *crossing = 1;
      else
        ++around;
    } else {
      if (loop_tests::box_inside_rect(b, ulo, uhi, vlo, vhi)) return vdm::kRectHoldsLoop;
      if (loop_tests::box_meets_rect(b, ulo, uhi, vlo, vhi)) *crossing = 1;
    }
  }
  return *crossing ? vdm::kRectOdd : around % 2;
}

// 2 on the loop (within tol), 1 inside, 0 outside: a ray towards growing u.
template <typename Point, typename UV>
int point_in_loop(double u, double v, const Point* points, size_t count, double tol, UV uv) {
  int crossings = 0;
  int pending = 0;     // direction of the edge that arrived on the ray's line
  int remembered = 0;  // direction of an edge that left the line with none pending
  for (size_t j = 0; j < count; ++j) {
    const trimk::TrimUV& q = uv(points[j]);
    const trimk::TrimUV& s = uv(points[j + 1 < count ? j + 1 : 0]);
    if (std::fabs(q.v - v) <= tol) {
      if (std::fabs(q.u - u) <= tol) return 2;
      if (std::fabs(s.v - v) <= tol) {
        if ((q.u <= u && u <= s.u) || (s.u <= u && u <= q.u)) return 2;
        continue;
      }
      const int dir = q.v < s.v ? 1 : -1;
      if (pending) {
        // Passing through the line counts; touching it and turning back not.
        if (pending == dir && u < q.u) ++crossings;
        pending = 0;
      } else {
        remembered = dir;
      }
    } else if (std::fabs(s.v - v) <= tol) {
      pending = q.v < s.v ? 1 : -1;
    } else if ((q.v < v && v < s.v) || (s.v < v && v < q.v)) {
      double cu;
      if ((u < q.u && u < s.u) || (u > q.u && u > s.u)) {
        cu = q.u;
      } else {
        cu = q.u + (q.v - v) * (q.u - s.u) / (s.v - q.v);
        if (std::fabs(cu - u) <= tol) return 2;
      }
      if (u < cu) ++crossings;
    }
  }
  if (pending && pending == remembered && count > 0 && u < uv(points[0]).u) ++crossings;
  return crossings % 2;
}

// The meeting point of the lines a-b and c-d into (u, v): 1, or 0 for
// parallel lines. With check set the point must also lie on both segments,
// their boxes widened by tol; a vertical and a horizontal segment meet
// exactly at (vertical u, horizontal v); with snap set a horizontal or
// vertical segment also gives its coordinate exactly in the general case.
int segment_intersection(int check, trimk::TrimUV a, trimk::TrimUV b, trimk::TrimUV c, trimk::TrimUV d,
                         double tol, bool snap, double* u, double* v);

}  // namespace loop_tests
