// occt_grid_peer ROWS COLUMNS [RAYS]: the rays of curvebench grid cast with OCCT's
// GeomAPI_IntCS onto the same uniform cubic B-spline grid (a
// Geom_BSplineSurface of degree 3 with uniform knots of multiplicity 1), the
// nearest intersection kept for each ray (the first RAYS of the 10,000 when
// given). Prints
//   stage build SECONDS
//   stage rays SECONDS
//   count rays N
//   count ray_hits N
//   value hit_z_sum S
// Built by bench/grid_compare.sh, not by the project's CMake.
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
#include <random>
#include <vector>

#include "../stage_clock.h"
#include "occt_line_hit.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: occt_grid_peer ROWS COLUMNS [RAYS]\n");
    return 2;
  }
  const int rows = std::atoi(argv[1]), cols = std::atoi(argv[2]);
  const int cast = argc == 4 ? std::atoi(argv[3]) : 10000;
  if (cast < 1 || cast > 10000) return 2;
  if (rows < 4 || cols < 4 || rows > 2000 || cols > 2000) return 2;
  auto t = Clock::now();
  TColgp_Array2OfPnt poles(1, rows, 1, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      poles.SetValue(i + 1, j + 1,
                     gp_Pnt(static_cast<float>(j), static_cast<float>(i),
                            static_cast<float>(std::sin(j / 3.0) * std::cos(i / 4.0))));
  TColStd_Array1OfReal uk(1, rows + 4), vk(1, cols + 4);
  TColStd_Array1OfInteger um(1, rows + 4), vm(1, cols + 4);
  for (int k = 1; k <= rows + 4; ++k) uk.SetValue(k, k - 4), um.SetValue(k, 1);
  for (int k = 1; k <= cols + 4; ++k) vk.SetValue(k, k - 4), vm.SetValue(k, 1);
  Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
  std::printf("stage build %.6f\n", seconds_since(t));

  constexpr int kRays = 10000;
  std::mt19937 random(1);
  std::vector<double> origins(2 * kRays);
  for (int k = 0; k < kRays; ++k) {
    origins[2 * k] = static_cast<float>(1.5 + random() / 4294967296.0 * (cols - 4));
    origins[2 * k + 1] = static_cast<float>(1.5 + random() / 4294967296.0 * (rows - 4));
  }
  t = Clock::now();
  int hits = 0;
  double zsum = 0;
  for (int k = 0; k < cast; ++k) {
    const gp_Pnt o(origins[2 * k], origins[2 * k + 1], 10);
    double z = 0;
    if (!nearest_z_hit(surface, o, &z)) continue;
    ++hits;
    zsum += z;
  }
  std::printf("stage rays %.6f\n", seconds_since(t));
  std::printf("count rays %d\n", cast);
  std::printf("count ray_hits %d\n", hits);
  std::printf("value hit_z_sum %.6f\n", zsum);
  return 0;
}
