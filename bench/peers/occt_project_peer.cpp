// occt_project_peer SOURCE_PATCHES WAVE_PATCHES: the projection of
// `vdabench --command project:2,z` on the input of bench/make_project_vda.sh
// done with OCCT: the wave as the Geom_BSplineSurface it is made from (degree
// 3, uniform knots of multiplicity 1, the same poles), and for every control point of the
// flat source (4 x SOURCE_PATCHES a side, patch joins stored twice, as the
// model keeps them) a z line cut with GeomAPI_IntCS, the nearest hit kept.
// Prints
//   stage build SECONDS
//   stage project SECONDS
//   count points N
//   count hits N
//   value z_sum S
// Built by bench/project_surface_compare.sh, not by the project's CMake.
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../stage_clock.h"
#include "occt_line_hit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: occt_project_peer SOURCE_PATCHES WAVE_PATCHES\n");
    return 2;
  }
  const int src = std::atoi(argv[1]), wave = std::atoi(argv[2]);
  if (src < 1 || wave < 1 || src > 256 || wave > 256) return 2;
  auto t = Clock::now();
  const int n = wave + 3;
  const double size = 176.0 / wave, x0 = -8;
  TColgp_Array2OfPnt poles(1, n, 1, n);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      poles.SetValue(a + 1, b + 1, gp_Pnt(x0 + size * (a - 1), x0 + size * (b - 1),
                                          3 * std::sin(a / 3.0) * std::cos(b / 4.0)));
  TColStd_Array1OfReal knots(1, n + 4);
  TColStd_Array1OfInteger mults(1, n + 4);
  for (int k = 1; k <= n + 4; ++k) knots.SetValue(k, k - 4), mults.SetValue(k, 1);
  Handle(Geom_BSplineSurface) surface =
      new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
  std::printf("stage build %.6f\n", seconds_since(t));

  t = Clock::now();
  const int m = 4 * src;
  const double step = 160.0 / src;
  int hits = 0;
  double zsum = 0;
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) {
      const double x = step * (c / 4) + step * (c % 4) / 3.0;
      const double y = step * (r / 4) + step * (r % 4) / 3.0;
      const gp_Pnt o(x, y, 10);
      double z = 0;
      if (!nearest_z_hit(surface, o, &z)) continue;
      ++hits;
      zsum += z;
    }
  std::printf("stage project %.6f\n", seconds_since(t));
  std::printf("count points %d\n", m * m);
  std::printf("count hits %d\n", hits);
  std::printf("value z_sum %.6f\n", zsum);
  return 0;
}
