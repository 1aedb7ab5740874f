// occt_projection_peer SHAPE N: the closed curve of `curvebench project
// cylinder N` (util/tests/projection_curves.h) projected with OCCT's
// GeomProjLib::Curve2d onto the same surface: the cylinder of radius 10 and
// height 20 of four cubic quarter arcs round and two spans up, as a
// Geom_BSplineSurface of degree 3 whose inner knots have multiplicity 3 (the
// same piecewise Bezier patches and parameters, [0, 4] x [0, 2]); the curve a
// closed Geom_BSplineCurve of degree 1. Prints
//   stage build SECONDS
//   stage project SECONDS
//   count curve_2d 1 (0 when OCCT gave none)
//   value max_distance_um D (the 2D curve at its N + 1 knots against the points)
// Built by bench/project_compare.sh, not by the project's CMake.
#include <GeomProjLib.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../util/tests/projection_curves.h"
#include "../stage_clock.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "cylinder") != 0) {
    std::fprintf(stderr, "usage: occt_projection_peer cylinder N\n");
    return 2;
  }
  const int n = std::atoi(argv[2]);
  if (n < 3 || n > 10000000) return 2;
  auto t = Clock::now();
  TColgp_Array2OfPnt poles(1, 13, 1, 7);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 7; ++j) {
      const std::array<double, 2> c = circle(i);
      poles.SetValue(i + 1, j + 1, gp_Pnt(10 * c[0], 10 * c[1], 20.0 * j / 6));
    }
  TColStd_Array1OfReal uk(1, 5), vk(1, 3);
  TColStd_Array1OfInteger um(1, 5), vm(1, 3);
  for (int k = 1; k <= 5; ++k) uk.SetValue(k, k - 1), um.SetValue(k, k == 1 || k == 5 ? 4 : 3);
  for (int k = 1; k <= 3; ++k) vk.SetValue(k, k - 1), vm.SetValue(k, k == 1 || k == 3 ? 4 : 3);
  Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
  TColgp_Array1OfPnt cp(1, n + 1);
  double p[3];
  for (int i = 0; i < n; ++i) {
    projection_curve_point("cylinder", i, n, p, 0.002);
    cp.SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
  }
  cp.SetValue(n + 1, cp.Value(1));
  TColStd_Array1OfReal ck(1, n + 1);
  TColStd_Array1OfInteger cm(1, n + 1);
  for (int k = 1; k <= n + 1; ++k) ck.SetValue(k, k - 1), cm.SetValue(k, k == 1 || k == n + 1 ? 2 : 1);
  Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(cp, ck, cm, 1);
  std::printf("stage build %.6f\n", seconds_since(t));
  t = Clock::now();
  double tolerance = 0.01;
  Handle(Geom2d_Curve) image = GeomProjLib::Curve2d(curve, 0, n, surface, tolerance);
  std::printf("stage project %.6f\n", seconds_since(t));
  std::printf("count curve_2d %d\n", image.IsNull() ? 0 : 1);
  if (!image.IsNull()) {
    double worst = 0;
    for (int k = 0; k <= n; ++k) {
      const gp_Pnt2d uv = image->Value(std::clamp<double>(k, image->FirstParameter(), image->LastParameter()));
      worst = std::max(worst, surface->Value(uv.X(), uv.Y()).Distance(cp.Value(k + 1)));
    }
    std::printf("value max_distance_um %.0f\n", worst * 1000);
  }
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
