// curvebench listfit through OCCT: every polyline of the file approximated on
// its own by GeomAPI_PointsToBSpline (degree 3 to 8, C2, the tolerance as its
// 3D tolerance), as FreeCAD's approximation of points does.
//
//   occt_listfit_peer FILE TOL   stage read, stage fit, count curves, count poles, peak_mb
//
// FILE: polylines of "x y z" lines, a blank line between two.
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../stage_clock.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: occt_listfit_peer FILE TOL\n");
    return 2;
  }
  const double tol = std::atof(argv[2]);
  const auto start = Clock::now();
  auto t = Clock::now();
  std::FILE* f = std::fopen(argv[1], "r");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::vector<gp_Pnt>> lines(1);
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line, "%lf %lf %lf", &x, &y, &z) == 3) {
      lines.back().emplace_back(x, y, z);
    } else if (!lines.back().empty()) {
      lines.emplace_back();
    }
  }
  std::fclose(f);
  if (lines.back().empty()) lines.pop_back();
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  int poles = 0, curves = 0;
  for (const std::vector<gp_Pnt>& chain : lines) {
    if (chain.size() < 2) continue;
    TColgp_Array1OfPnt pts(1, static_cast<int>(chain.size()));
    for (std::size_t i = 0; i < chain.size(); ++i) pts.SetValue(static_cast<int>(i) + 1, chain[i]);
    GeomAPI_PointsToBSpline fit(pts, 3, 8, GeomAbs_C2, tol);
    if (!fit.IsDone()) {
      std::fprintf(stderr, "%s: polyline %d not approximated\n", argv[1], curves + 1);
      return 1;
    }
    poles += fit.Curve()->NbPoles();
    ++curves;
  }
  std::printf("stage fit %.6f\n", seconds_since(t));
  std::printf("count curves %d\n", curves);
  std::printf("count poles %d\n", poles);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
