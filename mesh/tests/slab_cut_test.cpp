// Slab cutting: areas kept, slabs that meet point for point, the same slabs
// for any number of threads.
#include "mesh/slab_cut.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <vector>

#include <unistd.h>

namespace mesh_slab_cut_test {

namespace {

using P = std::array<float, 3>;

// A closed UV sphere of radius r about c as nine floats per triangle.
std::vector<float> sphere(int rings, int seg, float r, P c) {
  std::vector<float> out;
  auto p = [&](int ring, int s) {
    const double th = std::numbers::pi * ring / rings, ph = 2 * std::numbers::pi * s / seg;
    return P{static_cast<float>(c[0] + r * std::sin(th) * std::cos(ph)),
             static_cast<float>(c[1] + r * std::sin(th) * std::sin(ph)),
             static_cast<float>(c[2] + r * std::cos(th))};
  };
  auto add = [&](P a, P b, P d) {
    for (const P& q : {a, b, d}) out.insert(out.end(), q.begin(), q.end());
  };
  const P top{c[0], c[1], c[2] + r}, bottom{c[0], c[1], c[2] - r};
  for (int s = 0; s < seg; ++s) {
    const int t = (s + 1) % seg;
    add(top, p(1, s), p(1, t));
    add(bottom, p(rings - 1, t), p(rings - 1, s));
    for (int ring = 1; ring + 1 < rings; ++ring) {
      add(p(ring, s), p(ring + 1, s), p(ring + 1, t));
      add(p(ring, s), p(ring + 1, t), p(ring, t));
    }
  }
  return out;
}

double area(const std::vector<float>& t) {
  double a = 0;
  for (std::size_t i = 0; i + 9 <= t.size(); i += 9) {
    const double ux = t[i + 3] - t[i], uy = t[i + 4] - t[i + 1], uz = t[i + 5] - t[i + 2];
    const double vx = t[i + 6] - t[i], vy = t[i + 7] - t[i + 1], vz = t[i + 8] - t[i + 2];
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    a += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  return a;
}

// Directed edges without their reverse (by exact corner positions).
std::size_t unmatched_edges(const std::vector<float>& t) {
  std::map<std::pair<P, P>, int> count;
  for (std::size_t i = 0; i + 9 <= t.size(); i += 9)
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = i + 3 * k, b = i + 3 * ((k + 1) % 3);
      ++count[{P{t[a], t[a + 1], t[a + 2]}, P{t[b], t[b + 1], t[b + 2]}}];
    }
  std::size_t n = 0;
  for (const auto& [e, k] : count) {
    const auto back = count.find({e.second, e.first});
    if (back == count.end() || back->second != k) n += static_cast<std::size_t>(k);
  }
  return n;
}

TEST(SlabCut, SlabsKeepTheAreaAndMeetPointForPoint) {
  const std::vector<float> s = sphere(40, 60, 10.0f, {1.5f, -2.0f, 3.0f});
  ASSERT_EQ(unmatched_edges(s), 0u);
  struct Case {
    int axis;
    std::vector<double> cuts;
  };
  for (const Case& k : {Case{0, {-5.0, 0.0, 1.5, 7.25}}, Case{1, {-2.0}}, Case{2, {3.0, -6.9, 12.0}},
                        Case{2, {-100.0, 100.0}}}) {
    const std::vector<SlabTriangles> slabs = slab_cut(s.data(), s.size() / 9, k.axis, k.cuts);
    ASSERT_EQ(slabs.size(), k.cuts.size() + 1);
    std::vector<float> joined;
    double sum = 0;
    for (const SlabTriangles& slab : slabs) {
      sum += area(slab);
      joined.insert(joined.end(), slab.begin(), slab.end());
    }
    EXPECT_NEAR(sum, area(s), 1e-6 * area(s)) << k.axis;
    EXPECT_EQ(unmatched_edges(joined), 0u) << k.axis;
    // A cut at 3.0 along z leaves open borders on both sides.
    if (k.axis == 2 && k.cuts.size() == 3) {
      EXPECT_GT(unmatched_edges(slabs[2]), 0u);
    }
  }
}

TEST(SlabCut, SameSlabsOnOneThreadAndOnEight) {
  const std::vector<float> s = sphere(200, 300, 5.0f, {0, 0, 0});
  std::vector<SlabTriangles> one, eight;
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = slab_cut(s.data(), s.size() / 9, 2, {-2.5, 0.1, 2.5});
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 8);
    eight = slab_cut(s.data(), s.size() / 9, 2, {-2.5, 0.1, 2.5});
  }
  EXPECT_EQ(one, eight);
}

TEST(SlabCut, WrittenFileHoldsEveryTriangle) {
  const std::vector<float> s = sphere(6, 8, 1.0f, {0, 0, 0});
  const std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("slab_cut_test_" + std::to_string(::getpid()) + ".stl");
  int error = 0;
  ASSERT_TRUE(write_slab_stl(p, s, "slab", &error)) << error;
  EXPECT_EQ(std::filesystem::file_size(p), 84 + 50 * (s.size() / 9));
  std::ifstream in(p, std::ios::binary);
  char head[84];
  in.read(head, 84);
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(head[80 + i])) << (8 * i);
  EXPECT_EQ(n, s.size() / 9);
  std::filesystem::remove(p);
  EXPECT_FALSE(write_slab_stl("/nonexistent-folder/x.stl", s, "slab", &error));
  EXPECT_NE(error, 0);
}

}  // namespace

}  // namespace mesh_slab_cut_test
