#include "surfaces/profile_points.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/data_file_path.h"
#include "core/file_io.h"
#include "core/grid.h"
#include "core/native_file.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "curves/bezier_segment.h"
#include "curves/fitting_geometry.h"
#include "curves/grid_surface_eval.h"

namespace {

constexpr int kMsgFileName = 1432;
constexpr int kMsgAngleStep = 2621;
constexpr int kMsgStepsPerSegment = 2622;
constexpr float kNotFound = 1e30f;
constexpr double kTwoPi = 6.2831855;

// v with `prec` decimals, right-aligned in `width` characters, C locale.
std::string fixed(double v, int width, int prec) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  std::string s(buf, r.ptr);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

struct P3 {
  float x = kNotFound, y = kNotFound, z = kNotFound;
};

bool near_zero_sides(float a, float b) {
  return (a <= 0.0001f && b >= -0.0001f) || (a >= -0.0001f && b <= 0.0001f);
}

std::vector<int32_t> first_boundary_curve(const int32_t* surface) {
  const int rows = grid_row_count(surface);
  std::vector<int32_t> out(static_cast<std::size_t>(12 + 3 * std::max(rows, 1)) + 100, 0);
  if (rows >= 4) surface_iso_curve_at_column_step(surface, 4, 0, 4, rows, out.data());
  return out;
}

}  // namespace

int find_bezier_y0_crossing(const int32_t* curve, float* x, float* y, float* z, int* segment,
                            float* t) {
  const int n = chain_point_count(curve, 3);
  if (n < 4) return 0;
  auto pt = [&](int k) { return chain_point(curve, 3, k); };
  auto fy = [&](int k) { return word_float(pt(k)[1]); };
  auto fz = [&](int k) { return word_float(pt(k)[2]); };
  int s = 0;
  for (int a = 1; a + 4 <= n; a += 4)
    if (near_zero_sides(fy(a), fy(a + 4)) && fz(a) > 0) {
      s = a;
      break;
    }
  if (!s && near_zero_sides(fy(n - 3), fy(n)) && fz(n - 3) > 0) s = n - 3;
  if (!s) return 0;
  double u = 0.5;
  float p[3];
  bezier_segment_point(curve, s, static_cast<float>(u), p);
  for (int step = 0; std::fabs(p[1]) > 0.0001f && step < 50; ++step) {
    float d1[3], d2[3];
    bezier_segment_tangent(curve, s, static_cast<float>(u), d1);
    bezier_segment_second_derivative(curve, s, static_cast<float>(u), d2);
    const double den = double{d1[1]} * d1[1] + double{p[1]} * d2[1];
    if (den == 0) break;
    u -= p[1] * d1[1] / den;
    bezier_segment_point(curve, s, static_cast<float>(u), p);
  }
  if (u < -0.0001 || u > 1.0001) return 0;
  *x = p[0], *y = p[1], *z = p[2];
  *segment = s;
  *t = static_cast<float>(u);
  return 1;
}

std::string profile_point_text(const int32_t* curve, int mode, float step_degrees, int steps) {
  std::string text;
  std::vector<int32_t> p(curve, curve + rec_totlen(curve));
  if (mode == 1) {
    const double step = step_degrees * M_PI / 180;
    int count = step_degrees != 0 ? static_cast<int>(360 / std::fabs(step_degrees)) : 0;
    std::vector<P3> hits;
    for (double angle = 0; count > 0 && angle > -kTwoPi && angle < kTwoPi; angle += step) {
      P3 h;
      int seg = 0;
      float t = 0;
      if (!find_bezier_y0_crossing(p.data(), &h.x, &h.y, &h.z, &seg, &t)) h = P3{};
      hits.push_back(h);
      float m[12];
      set_identity_3x4(m);
      rotate_matrix_3x4(m, static_cast<float>(-step), 1);
      transform_record_3d(p.data(), m);
    }
    if (step_degrees < 0) count = -count;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (i == 0) {
        text += "X" + fixed(hits[0].x, 7, 3) + " Z" + fixed(hits[0].z, 7, 3) + " \n";
      } else {
        text += "A " + fixed(360.0 / count, 3, 1) + " X" + fixed(double{hits[i].x} - hits[i - 1].x, 7, 3) +
                " Z" + fixed(double{hits[i].z} - hits[i - 1].z, 7, 3) + " \n";
      }
    }
    return text;
  }
  const int k = std::max(steps, 1);
  const int n = chain_point_count(curve, 3);
  bool have = false;
  float last[2] = {0, 0};
  for (int a = 1; a + 3 <= n; a += 4)
    for (int i = 0; static_cast<double>(i) / k < 1 + 1.0 / k; ++i) {
      float q[3];
      bezier_segment_point(curve, a, std::min(1.0f, static_cast<float>(i) / static_cast<float>(k)), q);
      if (have && q[0] == last[0] && q[1] == last[1]) continue;
      have = true;
      last[0] = q[0], last[1] = q[1];
      text += "X " + fixed(q[0], 7, 3) + " Y " + fixed(q[1], 7, 3) + " \n";
    }
  return text;
}

int write_profile_point_file(const int32_t* surface, int mode) {
  const std::vector<int32_t> curve = first_boundary_curve(surface);
  char name[256] = {};
  que_prepare_messagef(kMsgFileName, 6, name);
  float step = 2.0f;
  int steps = 4;
  if (mode == 1) {
    que_prepare_float(kMsgAngleStep, &step);
  } else {
    que_prepare_messagef(kMsgStepsPerSegment, 1, &steps);
  }
  if (!que_wait_answer("OK", "CANCEL")) return 0;
  std::filesystem::path path;
  if (!build_data_file_path(nullptr, "anc", name, &path)) {
    report_create_error(EINVAL);
    return 0;
  }
  if (!confirm_overwrite(path)) return 0;
  const std::string text = profile_point_text(curve.data(), mode, step, steps);
  ReplacementFile f(path);
  if (!f.is_open()) {
    report_create_error(f.error());
    return 0;
  }
  if (!f.write(text.data(), text.size()) || !f.commit()) {
    report_write_error(f.error());
    return 0;
  }
  return 1;
}
