// The vertex buffer content of the triangle models: ranges by object, each
// triangle's corners in turn ending on a vertex of its own with its drawn
// normal, the boxes, the same for any thread count.
#include "view/mesh_buffers.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "mesh/tests/mesh_test_util.h"
#include "core/entity.h"
#include "core/records.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"

namespace view_mesh_buffers_test {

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

TEST_F(MeshBuffersTest, EachTriangleEndsOnAVertexOfItsOwnWithItsNormalAndTheSameForAnyThreadCount) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_GT(add_stl(std::filesystem::path(data) / "openscad" / "example010.stl"), 0);
  build_topology();  // corners shared
  const std::vector<TopoTriangle*> all = tris();
  ASSERT_GT(all.size(), 3u * 2 * 1024);  // the fill in several blocks
  // Three objects and triangles of the group's own; one normal left zero.
  Buckets buckets(4);
  for (std::size_t i = 0; i < all.size(); ++i) buckets[i % 3 == 0 ? 0 : 1 + i % 3].push_back(all[i]);
  TopoTriangle* unset = all[1];
  for (float& n : unset->normal) n = 0.0f;
  const std::vector<MeshBufferRange> ranges = mesh_buffer_ranges(buckets);
  ASSERT_EQ(ranges.size(), 3u);  // bucket 1 is empty
  const auto count = static_cast<std::size_t>(ranges.back().first + ranges.back().count);
  ASSERT_EQ(count, all.size() * 3);

  struct Made {
    std::vector<MeshBufferRange> ranges;
    std::vector<uint32_t> indices;
    std::vector<float> vertices;
  };
  const auto make = [&](int threads) {
    Made m{ranges, std::vector<uint32_t>(count, 7u), {}};
    tbb::task_arena(threads).execute([&] {
      const std::vector<MeshVertexSource> sources = mesh_buffer_index(buckets, m.ranges, m.indices.data());
      m.vertices.assign(sources.size() * kMeshBufferStride, -7.0f);
      mesh_buffer_fill(sources, m.vertices.data());
    });
    return m;
  };
  const Made one = make(1), many = make(8);
  EXPECT_EQ(one.indices, many.indices);
  EXPECT_EQ(one.vertices, many.vertices);
  const std::size_t vertices = many.vertices.size() / kMeshBufferStride;
  std::set<const MeshVertex*> corners;
  for (const TopoTriangle* t : all) corners.insert(t->v, t->v + 3);
  // A closed model has more triangles than corners: some get a vertex of their own.
  EXPECT_GE(vertices, all.size());
  EXPECT_GT(vertices, corners.size());
  EXPECT_LT(vertices, 2 * all.size());

  std::vector<int> last_of(vertices, 0);
  for (std::size_t r = 0; r < many.ranges.size(); ++r) {
    const MeshBufferRange& range = many.ranges[r];
    EXPECT_EQ(0, std::memcmp(&range, &one.ranges[r], sizeof range));
    const std::vector<const TopoTriangle*>& tris = buckets[static_cast<std::size_t>(range.slot + 1)];
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    uint32_t least = UINT32_MAX, greatest = 0;
    for (std::size_t i = 0; i < tris.size(); ++i) {
      const uint32_t* n = many.indices.data() + range.first + 3 * i;
      const float* p[3];
      for (int j = 0; j < 3; ++j) {
        ASSERT_LT(n[j], vertices);
        p[j] = many.vertices.data() + std::size_t{n[j]} * kMeshBufferStride;
        least = std::min(least, n[j]);
        greatest = std::max(greatest, n[j]);
      }
      ++last_of[n[2]];
      // The corners in their turn, starting at one of them.
      const TopoTriangle* t = tris[i];
      int start = -1;
      for (int k = 0; k < 3 && start < 0; ++k) {
        bool same = true;
        for (int j = 0; j < 3; ++j) {
          const MeshVertex* v = t->v[(k + j) % 3];
          same = same && p[j][0] == v->x && p[j][1] == v->y && p[j][2] == v->z;
        }
        if (same) start = k;
      }
      ASSERT_GE(start, 0) << r << " " << i;
      float normal[3];
      triangle_draw_normal(t, normal);
      for (int a = 0; a < 3; ++a) ASSERT_EQ(p[2][3 + a], normal[a]) << r << " " << i;
      for (const MeshVertex* v : t->v) {
        const float q[3] = {v->x, v->y, v->z};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], q[a]);
          hi[a] = std::max(hi[a], q[a]);
        }
      }
    }
    EXPECT_EQ(range.least, least);
    EXPECT_EQ(range.greatest, greatest);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(range.lo[a], lo[a]);
      EXPECT_EQ(range.hi[a], hi[a]);
    }
  }
  // No vertex ends two triangles.
  EXPECT_EQ(*std::max_element(last_of.begin(), last_of.end()), 1);
  // The zero normal: the corners' cross product, not zero.
  float n[3];
  triangle_draw_normal(unset, n);
  EXPECT_TRUE(n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f);
}


// Corner colours (a VRML face set's colours per vertex) give a coloured
// range: three vertices of its own per triangle, each with its corner's
// colour bytes; an object whose corners hold only its own colour or the
// initial word stays plain and shares its corners.
TEST_F(MeshBuffersTest, CornerColoursReachTheBufferOfAColouredObjectOnly) {
  const std::vector<TopoTriangle*> box = add_box(cube_box(0, 1));
  ASSERT_EQ(box.size(), 12u);
  build_topology();  // corners shared
  const float grey[3] = {0.25f, 0.25f, 0.25f};
  // Object 0: red and blue corners on one triangle; object 1: initial words
  // only; object 2: every corner its record's colour.
  const float corners[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
  toptri_set_corner_colors(box[0], corners);
  const float own[3][3] = {{0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f}};
  for (int i = 8; i < 12; ++i) toptri_set_corner_colors(box[static_cast<std::size_t>(i)], own);
  std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)) + 4, 0);
  init_record(rec.data(), NODE, ICSURF);
  entity_set_color(rec.data(), grey);
  Buckets buckets(4);
  for (std::size_t i = 0; i < 12; ++i) buckets[1 + i / 4].push_back(box[i]);
  EXPECT_TRUE(triangles_carry_colours(buckets[1], rec.data()));
  EXPECT_FALSE(triangles_carry_colours(buckets[2], rec.data()));
  EXPECT_FALSE(triangles_carry_colours(buckets[3], rec.data()));
  EXPECT_TRUE(triangles_carry_colours(buckets[3], nullptr));  // not the colour of records without one
  // No colours of their own: that colour (a plain FACE record's), the grey
  // of filled gaps and white.
  float none[3];
  entity_get_color(nullptr, none);
  const float plain[3][3] = {{none[0], none[1], none[2]}, {none[0], none[1], none[2]}, {none[0], none[1], none[2]}};
  const float gap[3][3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
  const float white[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  toptri_set_corner_colors(box[4], plain);
  toptri_set_corner_colors(box[5], gap);
  toptri_set_corner_colors(box[6], white);
  EXPECT_FALSE(triangles_carry_colours(buckets[2], rec.data()));
  EXPECT_FALSE(triangles_carry_colours(buckets[2], nullptr));

  std::vector<MeshBufferRange> ranges = mesh_buffer_ranges(buckets);
  ASSERT_EQ(ranges.size(), 3u);
  ranges[0].coloured = true;
  std::vector<uint32_t> indices(36);
  const std::vector<MeshVertexSource> sources = mesh_buffer_index(buckets, ranges, indices.data());
  std::vector<float> v(sources.size() * kMeshBufferColouredStride);
  mesh_buffer_fill(sources, v.data(), true);
  // The coloured object: its own 12 vertices in corner order.
  for (std::size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      const uint32_t n = indices[3 * i + static_cast<std::size_t>(k)];
      EXPECT_EQ(n, 3 * i + static_cast<std::size_t>(k));
      const float* p = v.data() + std::size_t{n} * kMeshBufferColouredStride;
      EXPECT_EQ(p[0], box[i]->v[k]->x);
      unsigned char c[4];
      std::memcpy(c, p + 6, 4);
      int r = 0, g = 0, b = 0;
      rgb_unpack(toptri_rgb(box[i])[k], &r, &g, &b);
      EXPECT_EQ(c[0], r);
      EXPECT_EQ(c[2], b);
      EXPECT_EQ(c[3], 255);
      if (i == 0) {  // red, then blue corners
        EXPECT_EQ(c[0], k == 0 ? 255 : 0) << k;
        EXPECT_EQ(c[2], k == 0 ? 0 : 255) << k;
      }
    }
  EXPECT_EQ(ranges[0].least, 0u);
  EXPECT_EQ(ranges[0].greatest, 11u);
  // The plain objects share corners: fewer than three vertices a triangle.
  EXPECT_LT(sources.size(), 12u + 3 * 8);
}

}  // namespace

}  // namespace view_mesh_buffers_test
