// curvebench fit through OCCT: the chain approximated by GeomAPI_PointsToBSpline
// (degree 3 to 8, C2, the tolerance as its 3D tolerance), as FreeCAD's
// approximation of points does; and the largest deviations of the chain
// points from that curve and from curvebench's fitted Bezier segments.
//
//   occt_fit_peer CHAIN TOL               stage read, stage fit, count poles, peak_mb
//   occt_fit_peer --deviation CHAIN TOL   also "deviation MAX" of the chain from the B-spline
//   occt_fit_peer --ours CHAIN CTRL       "deviation MAX" of the chain from the
//                                         segments of CTRL ("ctrl X Y Z" lines, 4 a segment)
//
// CHAIN: one "x y z" point a line. Distances by GeomAPI_ProjectPointOnCurve,
// the curve's end points counted too.
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../stage_clock.h"

namespace {

bool read_points(const char* path, const char* prefix, std::vector<gp_Pnt>* out) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) {
    std::perror(path);
    return false;
  }
  char line[512];
  const std::size_t skip = prefix ? std::strlen(prefix) : 0;
  while (std::fgets(line, sizeof line, f)) {
    if (prefix && std::strncmp(line, prefix, skip) != 0) continue;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line + skip, "%lf %lf %lf", &x, &y, &z) == 3) out->emplace_back(x, y, z);
  }
  std::fclose(f);
  return true;
}

double distance_to(const gp_Pnt& p, const Handle(Geom_Curve)& c) {
  double best = std::min(p.Distance(c->Value(c->FirstParameter())),
                         p.Distance(c->Value(c->LastParameter())));
  GeomAPI_ProjectPointOnCurve proj(p, c);
  if (proj.NbPoints() > 0) best = std::min(best, proj.LowerDistance());
  return best;
}

// The largest distance of the points from the Bezier segments of ctrl.
double deviation_from_segments(const std::vector<gp_Pnt>& chain, const std::vector<gp_Pnt>& ctrl) {
  std::vector<Handle(Geom_Curve)> segs;
  std::vector<std::array<double, 6>> boxes;
  for (std::size_t s = 0; s + 3 < ctrl.size(); s += 4) {
    TColgp_Array1OfPnt poles(1, 4);
    std::array<double, 6> b = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (int k = 0; k < 4; ++k) {
      const gp_Pnt& q = ctrl[s + static_cast<std::size_t>(k)];
      poles.SetValue(k + 1, q);
      const double v[3] = {q.X(), q.Y(), q.Z()};
      for (int c = 0; c < 3; ++c) {
        b[static_cast<std::size_t>(c)] = std::min(b[static_cast<std::size_t>(c)], v[c]);
        b[static_cast<std::size_t>(c) + 3] = std::max(b[static_cast<std::size_t>(c) + 3], v[c]);
      }
    }
    segs.push_back(new Geom_BezierCurve(poles));
    boxes.push_back(b);
  }
  double worst = 0;
  std::size_t near = 0;
  for (const gp_Pnt& p : chain) {
    // Start from the segment that held the previous point, then the boxes.
    double best = segs.empty() ? 1e300 : distance_to(p, segs[near]);
    const double v[3] = {p.X(), p.Y(), p.Z()};
    for (std::size_t s = 0; s < segs.size(); ++s) {
      double gap = 0;
      for (int c = 0; c < 3; ++c) {
        const double d = std::max({boxes[s][static_cast<std::size_t>(c)] - v[c],
                                   v[c] - boxes[s][static_cast<std::size_t>(c) + 3], 0.0});
        gap += d * d;
      }
      if (s == near || std::sqrt(gap) >= best) continue;
      const double d = distance_to(p, segs[s]);
      if (d < best) best = d, near = s;
    }
    worst = std::max(worst, best);
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--ours") == 0) {
    std::vector<gp_Pnt> chain, ctrl;
    if (!read_points(argv[2], nullptr, &chain) || !read_points(argv[3], "ctrl ", &ctrl)) return 1;
    std::printf("deviation %.6g\n", deviation_from_segments(chain, ctrl));
    return 0;
  }
  const bool deviation = argc == 4 && std::strcmp(argv[1], "--deviation") == 0;
  if (argc != 3 && !deviation) {
    std::fprintf(stderr, "usage: occt_fit_peer [--deviation] CHAIN TOL | --ours CHAIN CTRL\n");
    return 2;
  }
  const char* path = argv[deviation ? 2 : 1];
  const double tol = std::atof(argv[deviation ? 3 : 2]);
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<gp_Pnt> chain;
  if (!read_points(path, nullptr, &chain) || chain.size() < 2) return 1;
  TColgp_Array1OfPnt pts(1, static_cast<int>(chain.size()));
  for (std::size_t i = 0; i < chain.size(); ++i) pts.SetValue(static_cast<int>(i) + 1, chain[i]);
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  GeomAPI_PointsToBSpline fit(pts, 3, 8, GeomAbs_C2, tol);
  if (!fit.IsDone()) {
    std::fprintf(stderr, "%s: not approximated\n", path);
    return 1;
  }
  Handle(Geom_BSplineCurve) curve = fit.Curve();
  std::printf("stage fit %.6f\n", seconds_since(t));
  std::printf("count points %zu\n", chain.size());
  std::printf("count poles %d\n", curve->NbPoles());
  std::printf("count degree %d\n", curve->Degree());
  if (deviation) {
    double worst = 0;
    for (const gp_Pnt& p : chain) worst = std::max(worst, distance_to(p, curve));
    std::printf("deviation %.6g\n", worst);
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
