#include "mesh/sorted_sum.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace mesh_sorted_sum_test {

namespace {

struct ByComparison {
  bool before = sum_smallest_first_by_comparison(true);
  ~ByComparison() { sum_smallest_first_by_comparison(before); }
};

// n values of a kind, the same for the same seed.
std::vector<double> values_of(const std::string& kind, std::size_t n) {
  std::mt19937_64 gen(n * 7 + kind.size());
  std::vector<double> v(n);
  std::uniform_real_distribution<double> near(0.9e-4, 1.1e-4);
  std::uniform_real_distribution<double> exp(-300.0, 300.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (kind == "near") {
      v[i] = near(gen);  // the areas of an even mesh
    } else if (kind == "wide") {
      v[i] = std::pow(10.0, exp(gen)) * ((gen() & 1) ? 1.0 : -1.0);
    } else if (kind == "repeats") {
      v[i] = static_cast<double>(gen() % 5) * 0.25;
    } else if (kind == "zeros") {
      v[i] = (gen() & 1) ? 0.0 : -0.0;
      if (i % 97 == 0) v[i] = near(gen);
    } else if (kind == "extremes") {
      const double e[] = {std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(), 1.0, -0.0, 0.0};
      v[i] = e[gen() % 8];
    } else if (kind == "nan") {
      v[i] = i == n / 2 ? std::nan("") : near(gen);
    }
  }
  return v;
}

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

}  // namespace

// Every size and kind sums to the same bits as the comparison sort's sum,
// with the values left in its order (zeros of either sign compare equal),
// at one thread and at eight.
TEST(SumSmallestFirst, SameBitsAsTheComparisonSort) {
  const char* kinds[] = {"near", "wide", "repeats", "zeros", "extremes", "nan"};
  const std::size_t sizes[] = {0, 1, 1000, 16383, 16384, 65537, 300001};
  for (const char* kind : kinds)
    for (std::size_t n : sizes) {
      const std::vector<double> input = values_of(kind, n);
      std::vector<double> expected = input;
      double want = 0.0;
      {
        ByComparison old;
        want = sum_smallest_first(expected);
      }
      for (int threads : {1, 8}) {
        tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
        std::vector<double> got = input;
        const double sum = sum_smallest_first(got);
        EXPECT_EQ(bits(sum), bits(want)) << kind << " " << n << " at " << threads;
        if (std::string(kind) == "nan") continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) same = got[i] == expected[i];
        EXPECT_TRUE(same) << kind << " " << n << " at " << threads;
        // The same values given in the other order.
        std::vector<double> back(input.rbegin(), input.rend());
        EXPECT_EQ(bits(sum_smallest_first(back)), bits(want)) << kind << " " << n << " at " << threads;
      }
    }
}

}  // namespace mesh_sorted_sum_test
