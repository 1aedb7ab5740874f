// The curvebench runs through OCCT: the same random nets (bench/curve_nets.h)
// as Geom_BezierCurve segments.
//
//   occt_curve_peer sample SEGMENTS STEPS   D0 at j / STEPS of every segment
//   occt_curve_peer eval SEGMENTS           D1, D2 and GeomLProp curvature
//
// Output lines as curvebench's.
#include <Geom_BezierCurve.hxx>
#include <GeomLProp_CLProps.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../stage_clock.h"

#include "../curve_nets.h"

namespace {

std::vector<Handle(Geom_BezierCurve)> segments_of(int segments) {
  const std::vector<float> net = curve_nets::random_bezier_net(segments, 1);
  std::vector<Handle(Geom_BezierCurve)> out;
  out.reserve(static_cast<std::size_t>(segments));
  for (int s = 0; s < segments; ++s) {
    TColgp_Array1OfPnt poles(1, 4);
    for (int i = 0; i < 4; ++i) {
      const float* p = &net[12 * static_cast<std::size_t>(s) + 3 * static_cast<std::size_t>(i)];
      poles.SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
    }
    out.push_back(new Geom_BezierCurve(poles));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const int segments = std::atoi(argv[2]);
  if (segments < 1) return 2;
  const auto start = Clock::now();
  if (mode == "sample" && argc == 4) {
    const int steps = std::atoi(argv[3]);
    if (steps < 1 || steps > 1024) return 2;
    auto t = Clock::now();
    const auto curves = segments_of(segments);
    std::vector<float> out;
    out.reserve(3 * (static_cast<std::size_t>(segments) * steps + 1));
    std::printf("stage build %.6f\n", seconds_since(t));
    t = Clock::now();
    for (int s = 0; s < segments; ++s) {
      const int last = s + 1 == segments ? steps : steps - 1;
      for (int j = 0; j <= last; ++j) {
        const gp_Pnt p = curves[static_cast<std::size_t>(s)]->Value(double(j) / steps);
        out.insert(out.end(), {float(p.X()), float(p.Y()), float(p.Z())});
      }
    }
    std::printf("stage sample %.6f\n", seconds_since(t));
    double sum = 0;
    for (float v : out) sum += v;
    std::printf("count sampled_points %zu\n", out.size() / 3);
    std::printf("checksum %.6e\n", sum);
  } else if (mode == "eval" && argc == 3) {
    const auto curves = segments_of(segments);
    for (int s = 0; s < segments; ++s) {
      for (int j : curve_nets::kEvalSteps) {
        const double u = j / 1024.0;
        gp_Pnt p;
        gp_Vec d1, d2;
        curves[static_cast<std::size_t>(s)]->D2(u, p, d1, d2);
        GeomLProp_CLProps props(curves[static_cast<std::size_t>(s)], u, 2, 1e-12);
        std::printf("eval %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.12g\n", s, j, d1.X(), d1.Y(),
                    d1.Z(), d2.X(), d2.Y(), d2.Z(), props.Curvature());
      }
    }
  } else {
    return 2;
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
