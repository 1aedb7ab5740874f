#include "model/ops/surface_blends.h"

#include <algorithm>
#include <cmath>

double rolling_ball_tolerance(double radius, double tol) { return std::min(radius / 1000, tol); }

double multiple_blend_tolerance(double radius, double tol) { return std::min(radius / 5000, tol); }

int blend_end_condition(bool closed) { return closed ? 2 : 1; }

int blend_side_sign(int side) { return side == 1 ? 1 : -1; }

const char* section_number_refusal(int number, int count) {
  if (number < 1) return kNumberTooSmall;
  if (number > count) return kNumberTooLarge;
  return nullptr;
}

bool radius_table_has_room(const std::vector<RadiusPair>& picked) {
  return picked.size() + 2 < static_cast<std::size_t>(kMaxRadiusPairs);
}

std::vector<RadiusPair> finish_radius_table(std::vector<RadiusPair> p, double n, bool closed) {
  if (p.empty()) return p;
  std::stable_sort(p.begin(), p.end(), [](const RadiusPair& a, const RadiusPair& b) { return a.t < b.t; });
  for (std::size_t i = 0; i + 1 < p.size();) {
    if (p[i].t == p[i + 1].t)
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  constexpr double kEnd = 0.001;
  if (closed) {
    const RadiusPair first = p.front();
    if (p.size() < 2 || (std::abs(first.t - p.back().t) >= kEnd && (first.t >= kEnd || p.back().t <= n - kEnd)))
      p.push_back(first);
    else
      p.back() = first;
  } else {
    if (p.front().t > kEnd) p.insert(p.begin(), RadiusPair{0, p.front().r});
    if (p.back().t < n - kEnd) p.push_back(RadiusPair{n, p.back().r});
  }
  return p;
}

std::size_t nearest_window_point(const std::vector<int>& points, int x, int y) {
  std::size_t best = 0;
  double best_d = 0;
  for (std::size_t k = 0; 2 * k + 1 < points.size(); ++k) {
    const double d = std::hypot(double(points[2 * k] - x), double(points[2 * k + 1] - y));
    if (k == 0 || d < best_d) best = k, best_d = d;
  }
  return best;
}
