// occt_surface_peer NET_FILE EVALS [POINTS_FILE]: the evaluations of `surfbench --evals`
// with OCCT's Geom_BezierSurface::D2 on the same bicubic patches (the net
// that `surfbench --net` prints) at the same random points (the same
// generator and seed). Prints
//   stage build SECONDS
//   stage d2 SECONDS
//   value d2_sum S    (the sum surfbench prints as inq_surf_sum)
// With POINTS_FILE (the "eval k u v ..." lines of `surfbench --points`), first
// the same lines from Geom_BezierSurface::D3 at those points.
// Built by bench/surf_compare.sh, not by the project's CMake.
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../stage_clock.h"
#include "bezier_net.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: occt_surface_peer NET_FILE EVALS [POINTS_FILE]\n");
    return 2;
  }
  BezierNet bn;
  if (!read_bezier_net(argv[1], &bn)) return 2;
  const long long evals = std::atoll(argv[2]);
  const int n = bn.n, m = bn.m;
  auto t = Clock::now();
  std::vector<Handle(Geom_BezierSurface)> patches;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      TColgp_Array2OfPnt poles(1, 4, 1, 4);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          const double* p = bn.at(3 * j + r, 3 * i + c);
          poles.SetValue(c + 1, r + 1, gp_Pnt(p[0], p[1], p[2]));
        }
      patches.push_back(new Geom_BezierSurface(poles));
    }
  std::printf("stage build %.6f\n", seconds_since(t));
  if (argc == 4) {
    std::FILE* pf = std::fopen(argv[3], "r");
    if (!pf) return 2;
    char line[4096];
    while (std::fgets(line, sizeof line, pf)) {
      long long k;
      double u, v;
      if (std::sscanf(line, "eval %lld %lf %lf", &k, &u, &v) != 3) continue;
      // The kernel's patch choice: the first and last patches extrapolate.
      const int i = u < 0 ? 0 : std::min(static_cast<int>(u), n - 1);
      const int j = v < 0 ? 0 : std::min(static_cast<int>(v), m - 1);
      gp_Pnt P;
      gp_Vec D[9];
      patches[static_cast<size_t>(j) * n + i]->D3(u - i, v - j, P, D[0], D[1], D[2], D[3], D[4],
                                                  D[5], D[6], D[7], D[8]);
      // D3 order: U, V, UU, VV, UV, UUU, VVV, UUV, UVV.
      const gp_Vec* e[9] = {&D[0], &D[1], &D[2], &D[4], &D[3], &D[5], &D[7], &D[8], &D[6]};
      std::printf("eval %lld %.17g %.17g %.17g %.17g %.17g", k, u, v, P.X(), P.Y(), P.Z());
      for (const gp_Vec* x : e) std::printf(" %.17g %.17g %.17g", x->X(), x->Y(), x->Z());
      std::printf("\n");
    }
    std::fclose(pf);
  }
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> du(0.0, n), dv(0.0, m);
  std::vector<double> us(4096), vs(4096);
  for (size_t k = 0; k < us.size(); ++k) {
    us[k] = du(rng);
    vs[k] = dv(rng);
  }
  double sum = 0;
  t = Clock::now();
  for (long long k = 0; k < evals; ++k) {
    const size_t q = static_cast<size_t>(k) & 4095;
    const int i = std::min(static_cast<int>(us[q]), n - 1);
    const int j = std::min(static_cast<int>(vs[q]), m - 1);
    gp_Pnt P;
    gp_Vec Su, Sv, Suu, Svv, Suv;
    patches[static_cast<size_t>(j) * n + i]->D2(us[q] - i, vs[q] - j, P, Su, Sv, Suu, Svv, Suv);
    sum += P.X() + Su.X() + Sv.X() + Suu.X() + Suv.X() + Svv.X();
  }
  std::printf("stage d2 %.6f\n", seconds_since(t));
  std::printf("value d2_sum %.17g\n", sum);
  return 0;
}
