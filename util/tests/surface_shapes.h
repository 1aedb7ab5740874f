// Bicubic Bezier surfaces made in code for the domain and projection tests
// (and the curve bench): a plane, a cylinder closed in u, a sphere with its
// poles at vmin and vmax, a torus and a cone with its apex along umin. The
// parameter domain is [0, spans u] x [0, spans v]; circles are four cubic
// quarter arcs.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "util/bezier.h"
#include "util/bspl.h"
#include "util/curveseg.h"
#include "util/patchstore.h"
#include "util/surfdomain.h"
#include "util/tests/projection_curves.h"

namespace surface_shapes {

using Point = std::array<double, 3>;
// Control point (i, j), 0 to 3, of patch (pu, pv).
using PatchPoint = std::function<Point(int pu, int pv, int i, int j)>;

inline void set_direction(UtilHandle* ctx, int direction, int segments) {
  int v = direction;
  set_spline_property(ctx, SPLINE_DIRECTION, &v);
  set_spline_property(ctx, SPLINE_SEGMENTS, &segments);
  v = 3;
  set_spline_property(ctx, SPLINE_DEGREE, &v);
  v = segments == 1 ? BREAKPOINTS_INTERVAL : BREAKPOINTS_UNIFORM;
  set_spline_property(ctx, SPLINE_BREAKPOINT_KIND, &v);
}

// A spline context of nu x nv Bezier patches (free with free_util_handle).
inline UtilHandle* bezier_surface(int nu, int nv, const PatchPoint& at) {
  bspline_basis_init();
  bezier_basis_init();
  power_basis_init();
  UtilHandle* ctx = new_spline_context();
  set_direction(ctx, 0, nu);
  set_direction(ctx, 1, nv);
  int type = BASIS_BEZIER;
  set_spline_property(ctx, SPLINE_SELECTED_BASIS, &type);
  UtilHandle basis{UTIL_HANDLE_BASIS, static_cast<SplineContext*>(ctx->data)->selected};
  for (int pu = 0; pu < nu; ++pu)
    for (int pv = 0; pv < nv; ++pv) {
      ControlPointRecord rec{};
      rec.mask = MASK_X | MASK_Y | MASK_Z;
      rec.format = VALUES_DOUBLE;
      rec.pu = pu;
      rec.pv = pv;
      begin_patch(&basis, &rec);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          Point p = at(pu, pv, i, j);
          double v[4] = {p[0], p[1], p[2], 1};
          rec.values = v;
          rec.i = i;
          rec.j = j;
          put_control_point(&basis, &rec);
        }
    }
  int one = 1;
  set_spline_property(&basis, SPLINE_NET_COMPLETE, &one);
  return ctx;
}

struct Shape {
  UtilHandle* surface = nullptr;
  SurfaceDomain domain;
  Shape() = default;
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;
  ~Shape() { free_util_handle(surface); }
};

inline void describe(Shape& s, int nu, int nv, const PatchPoint& at) {
  s.surface = bezier_surface(nu, nv, at);
  s.domain.degree_u = s.domain.degree_v = 3;
  s.domain.spans_u = nu;
  s.domain.spans_v = nv;
  s.domain.bounds[0][1] = nu;
  s.domain.bounds[1][1] = nv;
  s.domain.surface = s.surface;
}

// Plane z = 0 with x = sx·u, y = sy·v.
inline void plane(Shape& s, int nu, int nv, double sx, double sy) {
  describe(s, nu, nv, [=](int pu, int pv, int i, int j) {
    return Point{sx * (pu + i / 3.0), sy * (pv + j / 3.0), 0};
  });
}

// Radius r around the z axis, u around (4 spans), z = h·v / nv.
inline void cylinder(Shape& s, double r, double h, int nv) {
  describe(s, 4, nv, [=](int pu, int pv, int i, int j) {
    const auto c = circle(3 * pu + i);
    return Point{r * c[0], r * c[1], h * (pv + j / 3.0) / nv};
  });
}

// Radius r, u around (4 spans), v from the south pole to the north (2 spans).
inline void sphere(Shape& s, double r) {
  describe(s, 4, 2, [=](int pu, int pv, int i, int j) {
    const auto c = circle(3 * pu + i);
    const auto p = circle(9 + 3 * pv + j);  // (0, -1) round to (0, 1)
    return Point{r * p[0] * c[0], r * p[0] * c[1], r * p[1]};
  });
}

// Tube radius b around a circle of radius a; u around the axis, v round the tube.
inline void torus(Shape& s, double a, double b) {
  describe(s, 4, 4, [=](int pu, int pv, int i, int j) {
    const auto c = circle(3 * pu + i);
    const auto t = circle(3 * pv + j);
    return Point{(a + b * t[0]) * c[0], (a + b * t[0]) * c[1], b * t[1]};
  });
}

// Apex at u = 0, radius and height u, v around.
inline void cone(Shape& s) {
  describe(s, 1, 4, [=](int, int pv, int i, int j) {
    const auto c = circle(3 * pv + j);
    const double t = i / 3.0;
    return Point{t * c[0], t * c[1], t};
  });
}

// A closed polygon through the points as linear Bezier segments (free with
// free_curve_segment_list).
inline CurveSegmentList* closed_polygon(const std::vector<Point>& points) {
  CurveSegmentList* c = new_curve_segment_list();
  for (std::size_t i = 0; i < points.size(); ++i) {
    CurveSegment* s = new_curve_segment(1);
    s->form = SEGMENT_BEZIER;
    for (int k = 0; k < 3; ++k) {
      s->c[k].data[0] = points[i][static_cast<std::size_t>(k)];
      s->c[k].data[1] = points[(i + 1) % points.size()][static_cast<std::size_t>(k)];
    }
    push_curve_segment(c, s);
  }
  return c;
}

// The named shape of the bench: plane, cylinder, sphere or torus.
inline bool named(Shape& s, const std::string& name) {
  if (name == "plane")
    plane(s, 4, 4, 10, 10);
  else if (name == "cylinder")
    cylinder(s, 10, 20, 2);
  else if (name == "sphere")
    sphere(s, 10);
  else if (name == "torus")
    torus(s, 10, 3);
  else
    return false;
  return true;
}

}  // namespace surface_shapes
