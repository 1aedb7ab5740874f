#include "mesh/sorted_sum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include "util/unfilled_vector.h"

namespace {

bool g_by_comparison = false;

// From this many values the radix sort runs.
constexpr std::size_t kRadixFrom = 16384;
constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
// Values a block of the radix passes holds: a fixed size, so that the blocks
// do not follow the thread count (the order would not either way).
constexpr std::size_t kBlock = 65536;

// The bits of d as an unsigned key in the order of the values: negative ones
// turned over, positive ones above them (-0 just below +0).
uint64_t key_of(double d) {
  const auto b = std::bit_cast<uint64_t>(d);
  return (b >> 63) ? ~b : b | (uint64_t{1} << 63);
}

double value_of(uint64_t k) {
  return std::bit_cast<double>((k >> 63) ? k & ~(uint64_t{1} << 63) : ~k);
}

bool is_nan_bits(uint64_t b) { return (b & ~(uint64_t{1} << 63)) > 0x7ff0000000000000ull; }

std::size_t digit(uint64_t k, int d) {
  return static_cast<std::size_t>(k >> (d * kDigitBits)) & (kBuckets - 1);
}

double comparison_sum(std::span<double> values) {
  if (values.size() < kRadixFrom)
    std::sort(values.begin(), values.end());
  else
    tbb::parallel_sort(values.begin(), values.end());
  double s = 0.0;
  for (double a : values) s += a;
  return s;
}

}  // namespace

bool sum_smallest_first_by_comparison(bool always) {
  const bool before = g_by_comparison;
  g_by_comparison = always;
  return before;
}

double sum_smallest_first(std::span<double> values) {
  const std::size_t n = values.size();
  if (n < kRadixFrom || g_by_comparison) return comparison_sum(values);
  using Range = tbb::blocked_range<std::size_t>;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  UnfilledVector<uint64_t> keys(n), other(n);
  // Each block's keys and the count of each digit's values over all of them.
  std::vector<std::array<std::array<uint32_t, kBuckets>, kDigits>> counts(blocks);
  std::vector<uint8_t> nan(blocks, 0);
  tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      auto& c = counts[b];
      for (auto& row : c) row.fill(0);
      bool any_nan = false;
      for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i) {
        const auto bits = std::bit_cast<uint64_t>(values[i]);
        any_nan = any_nan || is_nan_bits(bits);
        const uint64_t k = key_of(values[i]);
        keys[i] = k;
        for (int d = 0; d < kDigits; ++d) ++c[d][digit(k, d)];
      }
      nan[b] = any_nan ? 1 : 0;
    }
  });
  if (std::find(nan.begin(), nan.end(), 1) != nan.end()) return comparison_sum(values);
  // at[b * kBuckets + v]: where block b's first value of digit v goes.
  std::vector<std::size_t> at(blocks * kBuckets);
  std::vector<std::array<uint32_t, kBuckets>> here(blocks);
  for (int d = 0; d < kDigits; ++d) {
    // A digit that all values share leaves the order as it is.
    bool shared = false;
    for (std::size_t v = 0; v < kBuckets && !shared; ++v) {
      std::size_t total = 0;
      for (std::size_t b = 0; b < blocks; ++b) total += counts[b][d][v];
      shared = total == n;
    }
    if (shared) continue;
    // The blocks' counts of this digit as the keys stand now.
    tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
      for (std::size_t b = r.begin(); b != r.end(); ++b) {
        here[b].fill(0);
        for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i) ++here[b][digit(keys[i], d)];
      }
    });
    std::size_t place = 0;
    for (std::size_t v = 0; v < kBuckets; ++v)
      for (std::size_t b = 0; b < blocks; ++b) {
        at[b * kBuckets + v] = place;
        place += here[b][v];
      }
    tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
      for (std::size_t b = r.begin(); b != r.end(); ++b) {
        std::size_t* to = at.data() + b * kBuckets;
        for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i)
          other[to[digit(keys[i], d)]++] = keys[i];
      }
    });
    keys.swap(other);
  }
  tbb::parallel_for(Range(0, n, 16384), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) values[i] = value_of(keys[i]);
  });
  double s = 0.0;
  for (double a : values) s += a;
  return s;
}
