// The vertex buffer content of the triangle models: ranges by object, each
// triangle's corners and drawn normal, the boxes, the same for any thread
// count.
#include "view/mesh_buffers.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"

namespace {

using Buckets = std::vector<std::vector<const TopoTriangle*>>;

class MeshBuffersTest : public TopologyTest {};

TEST_F(MeshBuffersTest, RangesFollowTheBucketsAndSkipEmptyOnes) {
  const std::vector<TopoTriangle*> box = add_box(cube_box(0, 1));
  ASSERT_EQ(box.size(), 12u);
  const TopoTriangle* t = box[0];
  struct Case {
    std::vector<int> sizes;  // triangles per bucket (bucket 0: the group's own)
    std::vector<std::array<int, 3>> ranges;  // slot, first, count
  } cases[] = {
      {{}, {}},
      {{0, 0}, {}},
      {{2}, {{-1, 0, 6}}},
      {{0, 3, 0, 1}, {{0, 0, 9}, {2, 9, 3}}},
      {{1, 1, 1}, {{-1, 0, 3}, {0, 3, 3}, {1, 6, 3}}},
  };
  for (const Case& c : cases) {
    Buckets buckets;
    for (int n : c.sizes) buckets.emplace_back(static_cast<std::size_t>(n), t);
    const std::vector<MeshBufferRange> ranges = mesh_buffer_ranges(buckets);
    ASSERT_EQ(ranges.size(), c.ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].slot, c.ranges[i][0]);
      EXPECT_EQ(ranges[i].first, c.ranges[i][1]);
      EXPECT_EQ(ranges[i].count, c.ranges[i][2]);
    }
  }
}

TEST_F(MeshBuffersTest, VerticesAreTheCornersWithTheDrawnNormalAndTheSameForAnyThreadCount) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_GT(add_stl(std::filesystem::path(data) / "openscad" / "example010.stl"), 0);
  build_tree();
  const std::vector<TopoTriangle*> all = tris();
  ASSERT_GT(all.size(), 3u * 2 * 1024);  // each bucket more than one block of the fill
  // Three objects and triangles of the group's own; one normal left zero.
  Buckets buckets(4);
  for (std::size_t i = 0; i < all.size(); ++i) buckets[i % 3 == 0 ? 0 : 1 + i % 3].push_back(all[i]);
  TopoTriangle* unset = all[1];
  for (float& n : unset->normal) n = 0.0f;
  std::vector<MeshBufferRange> ranges = mesh_buffer_ranges(buckets);
  ASSERT_EQ(ranges.size(), 3u);  // bucket 1 is empty
  const std::size_t floats = static_cast<std::size_t>(ranges.back().first + ranges.back().count) * kMeshBufferStride;
  ASSERT_EQ(floats, all.size() * 3 * kMeshBufferStride);

  std::vector<float> one(floats, -7.0f), many(floats, -7.0f);
  std::vector<MeshBufferRange> ranges_one = ranges, ranges_many = ranges;
  tbb::task_arena(1).execute([&] { mesh_buffer_fill(buckets, ranges_one, one.data()); });
  tbb::task_arena(8).execute([&] { mesh_buffer_fill(buckets, ranges_many, many.data()); });
  EXPECT_EQ(one, many);

  for (std::size_t r = 0; r < ranges_many.size(); ++r) {
    const MeshBufferRange& range = ranges_many[r];
    EXPECT_EQ(0, std::memcmp(&range, &ranges_one[r], sizeof range));
    const std::vector<const TopoTriangle*>& tris = buckets[static_cast<std::size_t>(range.slot + 1)];
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < tris.size(); ++i) {
      float n[3];
      triangle_draw_normal(tris[i], n);
      for (int k = 0; k < 3; ++k) {
        const float* p = many.data() + (static_cast<std::size_t>(range.first) + 3 * i + k) * kMeshBufferStride;
        const MeshVertex* v = tris[i]->v[k];
        const float want[6] = {v->x, v->y, v->z, n[0], n[1], n[2]};
        for (int f = 0; f < 6; ++f) ASSERT_EQ(p[f], want[f]) << r << " " << i << " " << k;
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], want[a]);
          hi[a] = std::max(hi[a], want[a]);
        }
      }
    }
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(range.lo[a], lo[a]);
      EXPECT_EQ(range.hi[a], hi[a]);
    }
  }
  // The zero normal: the corners' cross product, not zero.
  float n[3];
  triangle_draw_normal(unset, n);
  EXPECT_TRUE(n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f);
}

}  // namespace
