#include "surfaces/bulge_arcs.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592654;
constexpr double kTwoPi = 6.283185308;
// The half circle's sweep, as the single-precision pi.
constexpr double kHalfTurn = static_cast<double>(3.1415927f);

}  // namespace

int bulge_to_arc(double x1, double y1, double x2, double y2, double bulge, double centre[2], double* radius,
                 double* start, double* sweep) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
      !std::isfinite(bulge) || std::fabs(bulge) <= 1e-6)
    return 0;
  const double dx = x2 - x1, dy = y2 - y1;
  const double chord = std::hypot(dx, dy);
  if (!(chord > 0) || !std::isfinite(chord)) return 0;
  const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  double cx = mx, cy = my, s = 0;
  if (std::fabs(bulge) >= 0.999999 && std::fabs(bulge) <= 1.000001) {
    s = bulge > 0 ? kHalfTurn : -kHalfTurn;
  } else {
    s = 4 * std::atan(bulge);
    // The chord turned a quarter to the left, towards the centre of a short arc.
    double nx = -dy / chord, ny = dx / chord;
    double h = 0;
    if (std::fabs(s) < kPi) {
      h = std::fabs(s) / 2;
      if (s < 0) nx = -nx, ny = -ny;
    } else {
      h = (kTwoPi - std::fabs(s)) / 2;
      if (s > 0) nx = -nx, ny = -ny;
    }
    const double d = std::hypot(mx - x2, my - y2) / std::tan(h);
    cx = mx + d * nx;
    cy = my + d * ny;
  }
  const double r = std::hypot(cx - x1, cy - y1);
  const double a = std::atan2(y1 - cy, x1 - cx);
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(a)) return 0;
  centre[0] = cx;
  centre[1] = cy;
  *radius = r;
  *start = a;
  *sweep = s;
  return 1;
}
