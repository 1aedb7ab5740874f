#include "surfaces/work_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/patch_triangulation.h"

namespace surfaces_work_surface_test {

namespace {

int g_calls = 0;

// Two triangles a call from the grid's first points.
int two_triangles(const std::vector<double>& points, int, int, const PatchLoops*, double, double, bool,
                  PatchTriangles* out) {
  ++g_calls;
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 9; ++k) out->corners.push_back(points[static_cast<std::size_t>(k)]);
  return 1;
}

class WorkSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    model_block_init();
  }
  void TearDown() override {
    set_patch_triangulation_engine(nullptr);
    core_state_reset();
  }
  void put(const Words& w) {
    std::memset(work_buffer, 0, work_buffer_capacity * sizeof(int32_t));
    std::memcpy(work_buffer, w.data(), w.size() * sizeof(int32_t));
  }
  Words work() const { return Words(work_buffer, work_buffer + rec_totlen(work_buffer)); }
};

Words bezier_patch() {
  std::vector<Words> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4; ++j) xs.insert(xs.end(), {float(j), float(i), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  return node_list(SURFACE, 99, rows);
}

Words quad(float z) { return point_list(POLYG3, FACE, 24, {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z}); }

}  // namespace

TEST_F(WorkSurface, QuadSetBecomesTwoTrianglesEach) {
  Words first = quad(1);
  first[20] = 77;  // a header word the triangles copy
  put(node_list(POLYHD, 99, {first, quad(2), quad(3)}));
  const WorkTessellation r = tessellate_work_surface(0.05f);
  EXPECT_FALSE(r.failed);
  EXPECT_TRUE(r.fits);
  Words out = work();
  std::vector<int32_t*> tris = child_records(out.data());
  ASSERT_EQ(tris.size(), 6u);
  for (std::size_t i = 0; i < tris.size(); ++i) {
    EXPECT_EQ(rec_datalen(tris[i]), 9);
    EXPECT_EQ(tris[i][20], 77);
    // Triangle 2i: corners 1, 2, 3; 2i + 1: corners 3, 4, 1 of quad i.
    float p[9];
    for (int k = 0; k < 9; ++k) p[k] = word_float(rec_data(tris[i])[k]);
    EXPECT_FLOAT_EQ(p[2], static_cast<float>(i / 2 + 1));
    if (i % 2 == 0) {
      EXPECT_FLOAT_EQ(p[3], 1);
      EXPECT_FLOAT_EQ(p[4], 0);
    } else {
      EXPECT_FLOAT_EQ(p[0], 1);
      EXPECT_FLOAT_EQ(p[1], 1);
      EXPECT_FLOAT_EQ(p[6], 0);
      EXPECT_FLOAT_EQ(p[7], 0);
    }
  }
}

TEST_F(WorkSurface, EmptyAndTriangleRecordsStay) {
  for (const Words& w : {node_list(POLYHD, 99, {}),
                         node_list(POLYHD, 99, {point_list(POLYG3, FACE, 12, {0, 0, 0, 1, 0, 0, 1, 1, 0})})}) {
    put(w);
    const WorkTessellation r = tessellate_work_surface(0.05f);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.fits);
    EXPECT_EQ(work(), w);
  }
}

TEST_F(WorkSurface, BezierSurfaceBecomesFacetsAndAFailureLeavesIt) {
  put(bezier_patch());
  // No engine: the surface stays and the failure is told.
  WorkTessellation r = tessellate_work_surface(0.05f);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(work(), bezier_patch());
  set_patch_triangulation_engine(two_triangles);
  r = tessellate_work_surface(0.05f);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(g_calls, 1);
  Words out = work();
  EXPECT_EQ(rec_subtype(out.data()), POLYHD);
  EXPECT_EQ(child_records(out.data()).size(), 2u);
}

TEST_F(WorkSurface, SizeTestAgainstHalfTheModelBuffer) {
  // A work record of more than half the model buffer does not fit.
  const std::size_t n = model_buffer_capacity / 2 / 21 + 10;
  std::vector<Words> kids(n, point_list(POLYG3, FACE, 12, {0, 0, 0, 1, 0, 0, 1, 1, 0}));
  const Words big = node_list(POLYHD, 99, kids);
  if (big.size() > work_buffer_capacity) grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, big.size());
  put(big);
  EXPECT_FALSE(tessellate_work_surface(0.05f).fits);
}

}  // namespace surfaces_work_surface_test
