// curvebench: the Bezier curve routines on random control nets, timed per stage.
//
//   curvebench sample SEGMENTS STEPS
//     stage build (a 3D Bezier-form curve of SEGMENTS segments), stage sample
//     (tessellate_bezier_curve_3d at STEPS steps per segment); count
//     sampled_points and a checksum of the samples.
//   curvebench eval SEGMENTS
//     For each segment at the table steps of curve_nets.h, one line
//     "eval SEGMENT STEP d1x d1y d1z d2x d2y d2z curvature" (the first and
//     second derivative and the curvature), for comparison with a peer.
//
// Prints "stage NAME SECONDS", "count NAME VALUE" and "peak_mb VALUE".
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench/curve_nets.h"
#include "bench/stage_clock.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_segment.h"
#include "curves/curves_init.h"

namespace {

bool read_int(const char* s, int* v) {
  const std::string_view t(s);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

std::vector<int32_t> curve_record(int segments) {
  const std::vector<float> net = curve_nets::random_bezier_net(segments, 1);
  std::vector<int32_t> rec(12 + net.size());
  init_record(rec.data(), BEZ_CURV3, PDATA);
  for (std::size_t i = 0; i < net.size(); ++i) rec[12 + i] = float_word(net[i]);
  rec[W_DATALEN] = static_cast<int32_t>(net.size());
  return rec;
}

int usage() {
  std::fprintf(stderr, "usage: curvebench sample SEGMENTS STEPS | eval SEGMENTS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode(argv[1]);
  int segments = 0, steps = 0;
  if (!read_int(argv[2], &segments) || segments < 1 || segments > 10'000'000) return usage();
  const auto start = Clock::now();
  curves_init();
  if (mode == "sample") {
    if (argc != 4 || !read_int(argv[3], &steps) || steps < 1 || steps > 1024) return usage();
    auto t = Clock::now();
    const std::vector<int32_t> curve = curve_record(segments);
    std::vector<int32_t> out(polyline_record_size(segments, steps, 3));
    std::printf("stage build %.6f\n", seconds_since(t));
    t = Clock::now();
    tessellate_bezier_curve_3d(curve.data(), 4, 4 * segments, steps, out.data());
    std::printf("stage sample %.6f\n", seconds_since(t));
    const int points = rec_datalen(out.data()) / 3;
    double sum = 0;
    for (int i = 0; i < 3 * points; ++i) sum += word_float(out[rec_headlen(out.data()) + i]);
    std::printf("count sampled_points %d\n", points);
    std::printf("checksum %.6e\n", sum);
  } else if (mode == "eval") {
    if (argc != 3) return usage();
    const std::vector<int32_t> curve = curve_record(segments);
    for (int s = 0; s < segments; ++s) {
      for (int j : curve_nets::kEvalSteps) {
        float d1[3], d2[3];
        bezier_derivative_3d_at_step(curve.data(), 4 * s + 1, j, d1);
        bezier_second_derivative_3d_at_step(curve.data(), 4 * s + 1, j, d2);
        const double k = bezier_curvature_3d_at_step(curve.data(), 4 * s + 1, j);
        std::printf("eval %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.12g\n", s, j, d1[0], d1[1], d1[2],
                    d2[0], d2[1], d2[2], k);
      }
    }
  } else {
    return usage();
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
