#include "curves/bezier_halving.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"

namespace {

// Work segment: the source's header (at most 100 words) and 4 points.
constexpr int kWorkSegmentWords = 108;

void read4(const int32_t* seg, float p[4][2]) {
  for (int i = 0; i < 4; ++i) copy_point2d(p[i], chain_point(seg, 2, i + 1));
}

}  // namespace

void halve_cubic(const float p[4], float left[4], float right[4]) {
  const double p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
  const auto m = static_cast<float>((p0 + 3 * p1 + 3 * p2 + p3) / 8);
  left[0] = p[0];
  left[1] = static_cast<float>((p0 + p1) / 2);
  left[2] = static_cast<float>((p0 + 2 * p1 + p2) / 4);
  left[3] = m;
  right[0] = m;
  right[1] = static_cast<float>((p1 + 2 * p2 + p3) / 4);
  right[2] = static_cast<float>((p2 + p3) / 2);
  right[3] = p[3];
}

void split_bezier_half(const int32_t* seg, int32_t* left, int32_t* right) {
  float p[4][2];
  read4(seg, p);
  int32_t* l = rec_data(left);
  int32_t* r = rec_data(right);
  for (int k = 0; k < 2; ++k) {
    const float c[4] = {p[0][k], p[1][k], p[2][k], p[3][k]};
    float a[4], b[4];
    halve_cubic(c, a, b);
    for (int i = 0; i < 4; ++i) {
      l[2 * i + k] = float_word(a[i]);
      r[2 * i + k] = float_word(b[i]);
    }
  }
}

int sample_bezier_by_halving(const int32_t* seg, int32_t* target, int depth, int index,
                             int divisor, int span) {
  if (depth <= 0) return 1;
  if (chain_point_count(seg, 2) < 4) return 0;
  const int head = rec_headlen(seg);
  if (head < 4 || head > kWorkSegmentWords - 8) return 0;
  std::vector<int32_t> left(kWorkSegmentWords), right(kWorkSegmentWords);
  for (int32_t* w : {left.data(), right.data()}) {
    std::copy(seg, seg + head, w);
    w[W_DATALEN] = 8;
  }
  split_bezier_half(seg, left.data(), right.data());
  if (index >= 1 && index <= chain_point_count(target, 2))
    copy_point2d(get_point2d(target, index), chain_point(right.data(), 2, 1));
  if (divisor > std::numeric_limits<int>::max() / 2) return 0;
  divisor *= 2;
  const int f = divisor != 0 ? span / divisor : 0;
  sample_bezier_by_halving(left.data(), target, depth - 1, index - f, divisor, span);
  sample_bezier_by_halving(right.data(), target, depth - 1, index + f, divisor, span);
  return 0;
}
