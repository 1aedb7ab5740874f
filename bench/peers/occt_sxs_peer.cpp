// occt_sxs_peer NET_A NET_B [SAMPLES]: the intersection of the two bicubic
// patch nets that `surfbench --net` prints, by OCCT's GeomAPI_IntSS on the
// B-spline surfaces with the same patches and parameters (knots 0 .. n).
// Prints
//   stage build SECONDS
//   stage intss SECONDS
//   count curves N
//   start UA VA UB VB   (the middle of the first curve, on both surfaces)
//   sample X Y Z        (with SAMPLES: that many points of each curve)
// Built by bench/sxs_compare.sh, not by the project's CMake.
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <cstdlib>

#include "../stage_clock.h"
#include "bezier_net.h"

namespace {

// Cubic B-spline surface of the net: knots 0 .. n and 0 .. m, inner ones triple.
Handle(Geom_BSplineSurface) bspline_of(const BezierNet& net) {
  TColgp_Array2OfPnt poles(1, net.cols(), 1, net.rows());
  for (int r = 0; r < net.rows(); ++r)
    for (int k = 0; k < net.cols(); ++k) {
      const double* p = net.at(r, k);
      poles.SetValue(k + 1, r + 1, gp_Pnt(p[0], p[1], p[2]));
    }
  auto knots = [](int count, TColStd_Array1OfReal& values, TColStd_Array1OfInteger& mults) {
    for (int i = 0; i <= count; ++i) {
      values.SetValue(i + 1, i);
      mults.SetValue(i + 1, i == 0 || i == count ? 4 : 3);
    }
  };
  TColStd_Array1OfReal uk(1, net.n + 1), vk(1, net.m + 1);
  TColStd_Array1OfInteger um(1, net.n + 1), vm(1, net.m + 1);
  knots(net.n, uk, um);
  knots(net.m, vk, vm);
  return new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: occt_sxs_peer NET_A NET_B [SAMPLES]\n");
    return 2;
  }
  BezierNet na, nb;
  if (!read_bezier_net(argv[1], &na) || !read_bezier_net(argv[2], &nb)) return 2;
  const int samples = argc == 4 ? std::atoi(argv[3]) : 0;
  auto t = Clock::now();
  Handle(Geom_BSplineSurface) a = bspline_of(na), b = bspline_of(nb);
  std::printf("stage build %.6f\n", seconds_since(t));
  t = Clock::now();
  GeomAPI_IntSS inter(a, b, 1e-7);
  std::printf("stage intss %.6f\n", seconds_since(t));
  if (!inter.IsDone()) return 1;
  std::printf("count curves %d\n", inter.NbLines());
  for (int c = 1; c <= inter.NbLines(); ++c) {
    Handle(Geom_Curve) curve = inter.Line(c);
    const double t0 = curve->FirstParameter(), t1 = curve->LastParameter();
    if (c == 1) {
      const gp_Pnt mid = curve->Value(0.5 * (t0 + t1));
      double ua, va, ub, vb;
      GeomAPI_ProjectPointOnSurf(mid, a).LowerDistanceParameters(ua, va);
      GeomAPI_ProjectPointOnSurf(mid, b).LowerDistanceParameters(ub, vb);
      std::printf("start %.17g %.17g %.17g %.17g\n", ua, va, ub, vb);
    }
    for (int k = 0; k < samples; ++k) {
      const gp_Pnt p = curve->Value(t0 + (t1 - t0) * k / (samples - 1));
      std::printf("sample %.17g %.17g %.17g\n", p.X(), p.Y(), p.Z());
    }
  }
  return 0;
}
