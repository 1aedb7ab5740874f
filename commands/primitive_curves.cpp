#include "commands/primitive_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "model/model_buffer.h"
#include "surfaces/arc_chains.h"
#include "surfaces/bspline_interpolation.h"

namespace {

using Words = std::vector<int32_t>;

constexpr double kDegree = std::numbers::pi / 180.0;

// Room for the B-spline of a chain of n points: header + dim (n + 6).
std::size_t spline_words(int n, int dim) {
  return static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) +
         static_cast<std::size_t>(dim) * (static_cast<std::size_t>(n) + 6);
}

// The 3D copy of a 2D curve record at the start of the work buffer.
void put_in_work_buffer(const int32_t* curve2d) {
  const std::size_t words =
      static_cast<std::size_t>(rec_headlen(curve2d)) + 3 * (rec_datalen(curve2d) / 2) + 16;
  if (work_buffer_capacity < words) work_buffer_reserve(words);
  convert_record_2d_to_3d(curve2d, work_buffer);
}

float point_word(const int32_t* rec, int i) { return word_float(rec[rec_headlen(rec) + i]); }
void set_point_word(int32_t* rec, int i, float v) { rec[rec_headlen(rec) + i] = float_word(v); }

}  // namespace

int curve_plane_view_kind(int plane) {
  switch (plane) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 5;
    default:
      return 0;
  }
}

void place_curve_in_view_plane(int32_t* curve3d, int view_kind) {
  if (view_kind == 1 || view_kind == 4) {
    permute_record_axes(curve3d, 1, 3, 2);  // (x, z, y): y was 0
  } else if (view_kind == 0 || view_kind == 3) {
    permute_record_axes(curve3d, 3, 1, 2);  // (z, x, y)
  }
}

int build_circle_or_polygon(bool is_polygon, int form, float radius, int count, float cx,
                            float cy, int view_kind) {
  if (!(radius > 0.0f) || count <= 2) {
    show_message(kMsgBadCircle);
    return 0;
  }
  Words ring(arc_chain_words(count));
  circle_polyline_2d(radius, 0.0f, 0.0f, count, ring.data());
  const bool turn = !is_polygon || count == 4;
  const double c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
  for (int i = 0; i < count; ++i) {
    double x = point_word(ring.data(), 2 * i), y = point_word(ring.data(), 2 * i + 1);
    if (turn) {
      const double tx = c * x - s * y;
      y = s * x + c * y;
      x = tx;
    }
    set_point_word(ring.data(), 2 * i, static_cast<float>(x + cx));
    set_point_word(ring.data(), 2 * i + 1, static_cast<float>(y + cy));
  }
  Words curve;
  if (form != kCurveBspline) {
    curve = ring;
  } else if (is_polygon) {
    // Every corner three times, then the closing repeat of the first three.
    const int h = rec_headlen(ring.data());
    curve.assign(ring.begin(), ring.begin() + h);
    for (int i = 0; i <= count; ++i)
      for (int k = 0; k < 3; ++k) {
        curve.push_back(ring[static_cast<std::size_t>(h + 2 * (i % count))]);
        curve.push_back(ring[static_cast<std::size_t>(h + 2 * (i % count) + 1)]);
      }
    curve[W_LISTTYPE] = BSP_CURV2;
    curve[W_DATALEN] = static_cast<int32_t>(curve.size()) - h;
  } else {
    curve.assign(spline_words(count, 2), 0);
    interpolate_bspline_curve_2d(ring.data(), curve.data(), kInterpolateClosed);
  }
  put_in_work_buffer(curve.data());
  place_curve_in_view_plane(work_buffer, view_kind);
  float centre[3] = {cx, cy, 0.0f};
  if (view_kind == 3) centre[0] = 0, centre[1] = cx, centre[2] = cy;
  if (view_kind == 4) centre[1] = 0, centre[2] = cy;
  set_record_vector23(work_buffer, centre[0], centre[1], centre[2]);
  return 1;
}

int arc_min_bspline_points(float sweep) {
  return static_cast<int>((std::fabs(sweep) - 0.1f) / 45.0f + 4.0f);
}

int build_arc(int form, int count, float cx, float cy, float radius, float angle0, float angle1,
              int view_kind) {
  const float a0 = static_cast<float>(angle0 * kDegree);
  const float a1 = static_cast<float>(angle1 * kDegree);
  const int n = std::max(count, 0);
  Words points(arc_chain_words(n));
  if (form != kCurveBspline) {
    arc_polyline_2d(radius, a0, a1, cx, cy, n, points.data());
    put_in_work_buffer(points.data());
  } else {
    if (n < arc_min_bspline_points(angle1 - angle0)) {
      show_message(kMsgTooFewArcPoints);
      return 0;
    }
    arc_interp_points_2d(radius, a0, a1, cx, cy, n, points.data());
    Words curve(spline_words(n, 2), 0);
    interpolate_bspline_curve_2d(points.data(), curve.data(), kInterpolateOpen);
    put_in_work_buffer(curve.data());
  }
  place_curve_in_view_plane(work_buffer, view_kind);
  return 1;
}

int build_spiral(int turns, float height, float width) {
  const int t = std::max(turns, 1);
  const int n = 10 * t + 1;
  Words points(arc_chain_words(n));
  Words ring(arc_chain_words(10));
  circle_polyline_2d(1.0f, 0.0f, 0.0f, 10, ring.data());
  const int h = rec_headlen(ring.data());
  std::copy(ring.begin(), ring.begin() + h, points.begin());
  points[W_LISTTYPE] = POLYL2;
  for (int i = 0; i < n; ++i) {
    points[static_cast<std::size_t>(h + 2 * i)] = ring[static_cast<std::size_t>(h + 2 * (i % 10))];
    points[static_cast<std::size_t>(h + 2 * i + 1)] =
        ring[static_cast<std::size_t>(h + 2 * (i % 10) + 1)];
  }
  points[W_DATALEN] = 2 * n;
  Words curve(spline_words(n, 2), 0);
  interpolate_bspline_curve_2d(points.data(), curve.data(), kInterpolateOpen);
  put_in_work_buffer(curve.data());
  int32_t* rec = work_buffer;
  const int count = rec_datalen(rec) / 3;
  // Control point k (1-based) rises 0.1 from the fourth on; the last three
  // share the top.
  for (int k = 4; k <= count; ++k) {
    const int step = k <= count - 3 ? k - 3 : count - 5;
    set_point_word(rec, 3 * (k - 1) + 2, static_cast<float>(step * 0.1));
  }
  float m[12];
  set_identity_3x4(m);
  scale_matrix_3x4(m, width / 2.0f, width / 2.0f, height);
  transform_record_3d(rec, m);
  return 1;
}
