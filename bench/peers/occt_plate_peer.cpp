// occt_plate_peer [--deviation] CURVES.txt TOL [NPT]: a surface through the curves with
// OCCT's plate (GeomPlate_BuildPlateSurface with one G0 curve constraint per
// curve, NPT points each, default 15; then GeomPlate_MakeApprox within TOL,
// at most 9 segments of degree 8, FreeCAD's Filling settings). The curves
// file: "curve M" lines each followed by M lines "x y z". Prints
//   stage read / stage plate / stage approx SECONDS
//   count patches N     (Bezier patches of the result)
// and with --deviation (slow: a projection per point)
//   value deviation D   (the largest distance of a curve point from the
//                        approximated surface, GeomAPI_ProjectPointOnSurf)
// Built by bench/patchfit_compare.sh, not by the project's CMake.
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomPlate_BuildPlateSurface.hxx>
#include <GeomPlate_CurveConstraint.hxx>
#include <GeomPlate_MakeApprox.hxx>
#include <GeomPlate_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../stage_clock.h"

int main(int argc, char** argv) {
  const bool deviation = argc > 1 && std::strcmp(argv[1], "--deviation") == 0;
  if (deviation) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: occt_plate_peer [--deviation] CURVES.txt TOL [NPT]\n");
    return 2;
  }
  const double tol = std::atof(argv[2]);
  const int npt = argc == 4 ? std::atoi(argv[3]) : 15;
  auto t = Clock::now();
  std::vector<std::vector<gp_Pnt>> curves;
  {
    std::FILE* f = std::fopen(argv[1], "r");
    if (!f) {
      std::fprintf(stderr, "occt_plate_peer: cannot read %s\n", argv[1]);
      return 1;
    }
    char word[16];
    int m = 0;
    while (std::fscanf(f, "%15s %d", word, &m) == 2 && std::strcmp(word, "curve") == 0) {
      std::vector<gp_Pnt> c;
      for (int i = 0; i < m; ++i) {
        double x, y, z;
        if (std::fscanf(f, "%lf %lf %lf", &x, &y, &z) != 3) return 1;
        c.emplace_back(x, y, z);
      }
      curves.push_back(c);
    }
    std::fclose(f);
  }
  std::printf("stage read %.4f\n", seconds_since(t));

  t = Clock::now();
  GeomPlate_BuildPlateSurface plate(3, npt, 2, 1e-5, 1e-4, 0.01, 0.1, Standard_False);
  for (const auto& c : curves) {
    TColgp_Array1OfPnt pts(1, static_cast<int>(c.size()));
    for (std::size_t i = 0; i < c.size(); ++i) pts(static_cast<int>(i) + 1) = c[i];
    GeomAPI_PointsToBSpline fit(pts, 3, 8, GeomAbs_C2, tol / 10);
    Handle(GeomAdaptor_Curve) adaptor = new GeomAdaptor_Curve(fit.Curve());
    plate.Add(new GeomPlate_CurveConstraint(adaptor, 0, npt, 1e-4));
  }
  plate.Perform();
  if (!plate.IsDone()) {
    std::fprintf(stderr, "occt_plate_peer: the plate failed\n");
    return 1;
  }
  std::printf("stage plate %.4f\n", seconds_since(t));
  t = Clock::now();
  GeomPlate_MakeApprox approx(plate.Surface(), tol, 9, 8, 10 * tol, 0, GeomAbs_C1);
  const Handle(Geom_BSplineSurface) s = approx.Surface();
  std::printf("stage approx %.4f\n", seconds_since(t));

  std::printf("count patches %d\n", (s->NbUKnots() - 1) * (s->NbVKnots() - 1));
  if (!deviation) return 0;
  double worst = 0;
  for (const auto& c : curves)
    for (const gp_Pnt& p : c) {
      GeomAPI_ProjectPointOnSurf proj(p, s);
      if (proj.NbPoints() > 0) worst = std::max(worst, proj.LowerDistance());
    }
  std::printf("value deviation %.6g\n", worst);
  return 0;
}
