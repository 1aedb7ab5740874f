// occt_sxs_peer NET_A NET_B [SAMPLES]: the intersection of the two bicubic
// patch nets that `surfbench --net` prints, by OCCT's GeomAPI_IntSS on the
// B-spline surfaces with the same patches and parameters (knots 0 .. n).
// Prints
//   stage build SECONDS
//   stage intss SECONDS
//   count curves N
//   count poles P       (of the first curve, when it is a B-spline: the
//                        approximation GeomAPI_IntSS makes by default)
//   start UA VA UB VB   (the middle of the first curve, on both surfaces)
//   sample X Y Z        (with SAMPLES: that many points of each curve)
// Built by bench/sxs_compare.sh, not by the project's CMake.
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <cstdlib>

#include "../stage_clock.h"
#include "bezier_net.h"
#include "../../surfaces/kernel/tests/occt_bspline.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: occt_sxs_peer NET_A NET_B [SAMPLES]\n");
    return 2;
  }
  BezierNet na, nb;
  if (!read_bezier_net(argv[1], &na) || !read_bezier_net(argv[2], &nb)) return 2;
  const int samples = argc == 4 ? std::atoi(argv[3]) : 0;
  auto t = Clock::now();
  Handle(Geom_BSplineSurface) a = occt_bspline_surface(na.n, na.m, na.p.data());
  Handle(Geom_BSplineSurface) b = occt_bspline_surface(nb.n, nb.m, nb.p.data());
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
      const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve);
      if (!spline.IsNull()) std::printf("count poles %d\n", spline->NbPoles());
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
