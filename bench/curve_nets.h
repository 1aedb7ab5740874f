// Random Bezier-form control nets for the curve benchmarks, the same in every
// program that includes this (no library needed): a seeded linear
// congruential generator, coordinates rounded to float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace curve_nets {

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  // Uniform in [-10, 10), float-exact.
  float next() {
    s_ = s_ * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(s_ >> 8) / 16777216.0 * 20.0 - 10.0);
  }

 private:
  uint32_t s_;
};

// 4 * segments points, x y z each, segment k at points 4k .. 4k + 3 (0-based),
// each segment starting at the previous one's end.
inline std::vector<float> random_bezier_net(int segments, uint32_t seed) {
  Lcg g(seed);
  std::vector<float> p;
  p.reserve(12 * static_cast<std::size_t>(segments > 0 ? segments : 0));
  float last[3] = {g.next(), g.next(), g.next()};
  for (int s = 0; s < segments; ++s) {
    p.insert(p.end(), last, last + 3);
    for (int i = 0; i < 3; ++i) {
      for (float& c : last) c = g.next();
      p.insert(p.end(), last, last + 3);
    }
  }
  return p;
}

// The table steps the oracle compares at, per segment.
constexpr int kEvalSteps[] = {0, 1, 137, 512, 901, 1023, 1024};

}  // namespace curve_nets
