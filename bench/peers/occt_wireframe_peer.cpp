// occt_wireframe_peer PATCHES TRIM_EDGES: the points of curvebench's
// wireframe run evaluated with OCCT's Geom_BezierSurface::D0 on the same
// wavy grid (one Geom_BezierSurface a patch): the iso-lines curvebench keeps
// (one a patch each way, thinned to 20 a direction, 8 points a span), whole
// (uncut by the trim loop), and the trim loop resampled every 0.1 units.
// Prints
//   stage build SECONDS
//   stage wireframe SECONDS
//   count peer_points N
//
// occt_wireframe_peer --check < POINTS: reads curvebench surface_points'
// output, evaluates every point with Geom_BezierSurface::D0 on the net's
// patches and prints "count oracle_points N" and "max_relative_error E"
// (the distance over the larger of 1 and the point's size); fails above 1e-5.
// Built by bench/curve_compare.sh, not by the project's CMake.
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../stage_clock.h"

namespace {

float grid_coordinate(int k) { return static_cast<float>((k - 1) - (k - 1) / 4); }

// Lines kept of n patches at one line a patch with the line limit 20.
std::vector<int> kept_lines(int n) {
  std::vector<int> kept;
  const int limit = 20, total = n;
  int counter = 0;
  for (int k = 0; k <= n; ++k) {
    ++counter;
    if (k == 0 || k == n || counter * limit >= total) {
      kept.push_back(k);
      counter = 0;
    }
  }
  return kept;
}

int check() {
  int rows = 0, cols = 0;
  if (std::scanf(" net %d %d", &rows, &cols) != 2 || rows < 4 || cols < 4) return 2;
  std::vector<gp_Pnt> net(static_cast<std::size_t>(rows) * cols);
  for (gp_Pnt& p : net) {
    double x, y, z;
    if (std::scanf("%lf %lf %lf", &x, &y, &z) != 3) return 2;
    p.SetCoord(x, y, z);
  }
  const int nu = rows / 4, nv = cols / 4;
  std::vector<Handle(Geom_BezierSurface)> patches;
  for (int pu = 0; pu < nu; ++pu) {
    for (int pv = 0; pv < nv; ++pv) {
      TColgp_Array2OfPnt poles(1, 4, 1, 4);
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
          poles.SetValue(i, j, net[static_cast<std::size_t>(4 * pu + i - 1) * cols + 4 * pv + j - 1]);
      patches.push_back(new Geom_BezierSurface(poles));
    }
  }
  long count = 0;
  double worst = 0;
  double u, v, x, y, z;
  while (std::scanf(" point %lf %lf %lf %lf %lf", &u, &v, &x, &y, &z) == 5) {
    const int pu = std::min(static_cast<int>(u), nu - 1), pv = std::min(static_cast<int>(v), nv - 1);
    gp_Pnt p;
    patches[static_cast<std::size_t>(pu * nv + pv)]->D0(u - pu, v - pv, p);
    const double size = std::max(1.0, std::sqrt(p.X() * p.X() + p.Y() * p.Y() + p.Z() * p.Z()));
    worst = std::max(worst, p.Distance(gp_Pnt(x, y, z)) / size);
    ++count;
  }
  std::printf("count oracle_points %ld\n", count);
  std::printf("max_relative_error %.3g\n", worst);
  return count > 0 && worst <= 1e-5 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--check") return check();
  if (argc != 3) {
    std::fprintf(stderr, "usage: occt_wireframe_peer PATCHES TRIM_EDGES\n");
    return 2;
  }
  const int n = std::atoi(argv[1]), edges = std::atoi(argv[2]);
  if (n < 1 || edges < 3) return 2;
  auto t = Clock::now();
  std::vector<Handle(Geom_BezierSurface)> patches;
  for (int pu = 0; pu < n; ++pu) {
    for (int pv = 0; pv < n; ++pv) {
      TColgp_Array2OfPnt poles(1, 4, 1, 4);
      for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
          const float y = grid_coordinate(4 * pu + i), x = grid_coordinate(4 * pv + j);
          poles.SetValue(i, j, gp_Pnt(x, y, std::sin(x * 0.3f) * std::cos(y * 0.2f)));
        }
      }
      patches.push_back(new Geom_BezierSurface(poles));
    }
  }
  std::printf("stage build %.4f\n", seconds_since(t));

  t = Clock::now();
  long points = 0;
  double sink = 0;
  auto eval = [&](double u, double v) {
    const int pu = std::min(static_cast<int>(u), n - 1), pv = std::min(static_cast<int>(v), n - 1);
    gp_Pnt p;
    patches[static_cast<std::size_t>(pu * n + pv)]->D0(u - pu, v - pv, p);
    sink += p.Z();
    ++points;
  };
  const std::vector<int> lines = kept_lines(n);
  for (int k : lines)
    for (int s = 0; s <= 8 * n; ++s) eval(k, s / 8.0);
  for (int k : lines)
    for (int s = 0; s <= 8 * n; ++s) eval(s / 8.0, k);
  const double c = n / 2.0, r = n * 0.35;
  for (int k = 0; k < edges; ++k) {
    auto at = [&](int e, double* x, double* y) {
      const double a = 2 * M_PI * (e % edges) / edges;
      const double rr = r * (1 + 0.05 * std::sin(7 * a));
      *x = c + rr * std::cos(a);
      *y = c + rr * std::sin(a);
    };
    double x0, y0, x1, y1;
    at(k, &x0, &y0);
    at(k + 1, &x1, &y1);
    const double len = std::hypot(x1 - x0, y1 - y0);
    const int parts = len > 0.15 ? static_cast<int>(len / 0.1) : 1;
    for (int s = 0; s < parts; ++s) eval(y0 + (y1 - y0) * s / parts, x0 + (x1 - x0) * s / parts);
  }
  std::printf("stage wireframe %.4f\n", seconds_since(t));
  std::printf("count peer_points %ld\n", points);
  return sink == 12345.678 ? 1 : 0;
}
