#include "mesh/support_web.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using P3 = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
// Segments and walls shorter than this are left out.
constexpr double kTiny = 1e-6;

P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One wall's box: bottom corners 0-3, top corners 4-7 above them.
void emit_box(const P3 (&p)[8], std::vector<float>* out) {
  static constexpr int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  // Six times the volume tells whether the quads face outward as listed.
  double volume = 0.0;
  for (const auto& q : kQuads)
    for (int t = 0; t < 2; ++t) {
      const P3& a = p[q[0]];
      const P3& b = p[q[1 + t]];
      const P3& c = p[q[2 + t]];
      volume += dot(a, cross(b, c));
    }
  const bool flip = volume < 0.0;
  for (const auto& q : kQuads)
    for (int t = 0; t < 2; ++t) {
      const int idx[3] = {q[0], q[1 + t], q[2 + t]};
      for (int k = 0; k < 3; ++k) {
        const P3& v = p[idx[flip ? 2 - k : k]];
        for (int c = 0; c < 3; ++c) out->push_back(static_cast<float>(v[c]));
      }
    }
}

// The wall on the plane coordinate[axis] = c under the facet's segment from
// (s0, z0) to (s1, z1), s running along the other horizontal axis.
void emit_wall(int axis, double c, double s0, double z0, double s1, double z1,
               const WebSupportParams& p, std::vector<float>* out) {
  if (s1 < s0) {
    std::swap(s0, s1);
    std::swap(z0, z1);
  }
  const double b = p.bottom;
  if (z0 <= b && z1 <= b) return;
  // Cut where the segment crosses the bottom.
  if (z0 < b) {
    s0 += (s1 - s0) * (b - z0) / (z1 - z0);
    z0 = b;
  } else if (z1 < b) {
    s1 = s0 + (s1 - s0) * (b - z0) / (z1 - z0);
    z1 = b;
  }
  if (s1 - s0 < kTiny || (z0 - b < kTiny && z1 - b < kTiny)) return;
  const double w0 = c - p.thickness / 2.0, w1 = c + p.thickness / 2.0;
  // (across, along, z) into model coordinates.
  auto at = [axis](double w, double s, double z) -> P3 {
    return axis == 0 ? P3{w, s, z} : P3{s, w, z};
  };
  const P3 box[8] = {at(w0, s0, b),  at(w1, s0, b),  at(w1, s1, b),  at(w0, s1, b),
                     at(w0, s0, z0), at(w1, s0, z0), at(w1, s1, z1), at(w0, s1, z1)};
  emit_box(box, out);
}

// The facet's extent across the axis, empty (lo >= hi) when it is flat across it.
void facet_span(const P3 (&v)[3], int axis, double* lo, double* hi) {
  *lo = *hi = v[0][axis];
  for (const P3& q : v) {
    *lo = std::min(*lo, q[axis]);
    *hi = std::max(*hi, q[axis]);
  }
}

// The planes across the axis that a facet spanning lo to hi takes: from
// *first to *last (none when last < first).
void facet_planes(double lo, double hi, double spacing, double* first, double* last) {
  *first = std::ceil(lo / spacing);
  *last = std::ceil(hi / spacing) - 1.0;  // planes strictly before hi
}

// Whether the facet faces down within min_angle of straight down
// (cos_limit its cosine); v gets its corners.
bool supported_facet(const float* c, double cos_limit, P3 (&v)[3]) {
  for (int i = 0; i < 3; ++i) v[i] = {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
  const P3 n = cross(sub(v[1], v[0]), sub(v[2], v[0]));
  const double len = std::sqrt(dot(n, n));
  return len > 0.0 && n[2] < 0.0 && -n[2] / len >= cos_limit - 1e-12;
}

// The walls of one facet on the planes across the axis.
void facet_walls(const P3 (&v)[3], int axis, double spacing, const WebSupportParams& p,
                 std::vector<float>* out) {
  const int along = 1 - axis;
  double lo = 0, hi = 0, first = 0, last = 0;
  facet_span(v, axis, &lo, &hi);
  if (!(hi > lo)) return;
  facet_planes(lo, hi, spacing, &first, &last);
  for (double k = first; k <= last; k += 1.0) {
    const double c = k * spacing;
    // The points where the facet's edges meet the plane; the segment runs
    // between the outermost along the wall.
    double s_min = 0, z_min = 0, s_max = 0, z_max = 0;
    bool any = false;
    auto take = [&](double s, double z) {
      if (!any || s < s_min) s_min = s, z_min = z;
      if (!any || s > s_max) s_max = s, z_max = z;
      any = true;
    };
    for (int e = 0; e < 3; ++e) {
      const P3& a = v[e];
      const P3& b = v[(e + 1) % 3];
      const double da = a[axis] - c, db = b[axis] - c;
      if (da == 0.0) take(a[along], a[2]);
      if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0)) {
        const double t = da / (da - db);
        take(a[along] + t * (b[along] - a[along]), a[2] + t * (b[2] - a[2]));
      }
    }
    if (any) emit_wall(axis, c, s_min, z_min, s_max, z_max, p, out);
  }
}

}  // namespace

std::string web_support_check(const WebSupportParams& p) {
  if (!(p.x_spacing > 0.0) || !(p.y_spacing > 0.0))
    return "web_x_spacing and web_y_spacing must be above 0";
  if (!(p.thickness > 0.0)) return "web_thickness must be above 0";
  if (!(p.min_angle >= 0.0 && p.min_angle <= 90.0)) return "minangle must lie from 0 to 90";
  if (!std::isfinite(p.bottom)) return "bottom must be a number";
  return {};
}

double web_support_least_spacing(double lo, double hi) {
  const double reach = std::max(std::fabs(lo), std::fabs(hi));
  return std::max((hi - lo) / kWebMaxPlanes, reach / 0x1p50);
}

double web_support_wall_count(const float* corners, std::size_t facets, const WebSupportParams& p) {
  if (!web_support_check(p).empty()) return 0.0;
  const double cos_limit = std::cos(p.min_angle * kPi / 180.0);
  double count = 0.0;
  for (std::size_t f = 0; f < facets; ++f) {
    P3 v[3];
    if (!supported_facet(corners + 9 * f, cos_limit, v)) continue;
    for (int axis = 0; axis < 2; ++axis) {
      double lo = 0, hi = 0, first = 0, last = 0;
      facet_span(v, axis, &lo, &hi);
      if (!(hi > lo)) continue;
      facet_planes(lo, hi, axis == 0 ? p.x_spacing : p.y_spacing, &first, &last);
      if (!std::isfinite(first) || !std::isfinite(last)) return HUGE_VAL;
      count += std::max(0.0, last - first + 1.0);
    }
  }
  return count;
}

void web_support_walls(const float* corners, std::size_t facets, const WebSupportParams& p,
                       std::vector<float>* out) {
  if (!web_support_check(p).empty()) return;
  // A facet is supported when its normal lies within min_angle of straight down.
  const double cos_limit = std::cos(p.min_angle * kPi / 180.0);
  constexpr std::size_t kBlock = 4096;
  const std::size_t blocks = (facets + kBlock - 1) / kBlock;
  std::vector<std::vector<float>> parts(blocks);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const auto& r) {
    for (std::size_t blk = r.begin(); blk != r.end(); ++blk) {
      std::vector<float>& part = parts[blk];
      const std::size_t end = std::min(facets, (blk + 1) * kBlock);
      for (std::size_t f = blk * kBlock; f < end; ++f) {
        P3 v[3];
        if (!supported_facet(corners + 9 * f, cos_limit, v)) continue;
        facet_walls(v, 0, p.x_spacing, p, &part);
        facet_walls(v, 1, p.y_spacing, p, &part);
      }
    }
  });
  for (const auto& part : parts) out->insert(out->end(), part.begin(), part.end());
}
