#include "triangulate/vdamesh/vdamesh_seam.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/utilmem.h"

namespace triangulate_vdamesh_vdamesh_seam_test {

using namespace vdm;
using trimk::TrimUV;
using trimk::TrimUVPoint;
using trimk::TrimVec;
using Triple = std::array<int, 3>;

// An engine whose kernel holds one closed loop on the plane z = 0, with the
// engine's release hook registered.
struct Fixture {
  VdameshEngine engine;
  int32_t id = 0;

  explicit Fixture(std::vector<TrimUV> points) {
    engine.kernel = trimk_test::context_with(trimk_test::plane_eval);
    trimk::trim_set_option(engine.kernel, 3, trimk::TrimReleaseFn{vdamesh_on_vertex_freed});
    trimk::trim_set_option(engine.kernel, 6, static_cast<void*>(&engine));
    points.push_back(points.front());
    id = trimk::trim_add_loop(engine.kernel, nullptr, 1, static_cast<int32_t>(points.size()),
                              points.data(), nullptr);
  }
  ~Fixture() { trimk::trim_context_free(engine.kernel); }

  trimk::TrimVertexList& list() { return trimk::trim_loop(engine.kernel, id)->list; }
  TrimUVPoint* at(int32_t k) { return list().entries[k].point; }
  SeamSlot& slot(int32_t k) { return at(k)->seam; }

  void ear(int32_t k, int32_t value) {
    SeamMark* m = seam_mark_new(kSeamEar, nullptr);
    m->count = value;
    slot(k) = m;
  }
  SeamMark* apex(int32_t k, TrimVec where) {
    SeamMark* m = seam_mark_new(kSeamApex, nullptr);
    m->count = 1;
    m->apex = where;
    slot(k) = m;
    return m;
  }

  // Inserts a point at (u, v) after entry i and notifies the engine.
  int split(int32_t i, TrimUV uv) {
    TrimUVPoint* p = trimk::trim_loop_insert_point_with_xyz(engine.kernel, trimk::trim_loop(engine.kernel, id), i + 1);
    p->uv = uv;
    p->xyz->pos = {uv.u, uv.v, 0};
    return vdamesh_on_vertex_inserted(&engine, id, list().entries, i);
  }

  // The boundary triangles as point numbers; -1 for a corner that is no
  // loop point (an apex), checked against `apex` when given.
  std::vector<Triple> triangles() {
    const TrimVec** corners = nullptr;
    const size_t n = vdamesh_region_triangles(&engine, id, &corners);
    std::vector<Triple> out;
    for (size_t t = 0; t < n; ++t) {
      Triple tri{};
      for (int c = 0; c < 3; ++c) {
        tri[c] = -1;
        for (int32_t k = 0; k + 1 < list().count; ++k)
          if (corners[3 * t + c] == &at(k)->xyz->pos) tri[c] = k;
      }
      out.push_back(tri);
    }
    mm_free(corners);
    return out;
  }
};

const std::vector<TrimUV> kTriangle = {{0, 0}, {2, 0}, {0, 2}};
const std::vector<TrimUV> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(SeamMarks, ThreePointLoopIsOneTriangle) {
  Fixture f(kTriangle);
  for (int32_t k = 0; k < 3; ++k) f.slot(k) = kSeamTriangleLoop;
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, 2}}));
}

TEST(SeamMarks, SplitTriangleLoopGivesTwoTriangles) {
  struct Case {
    int32_t i;
    std::vector<Triple> want;
  } cases[] = {
      {1, {{0, 1, 2}, {2, 3, 0}}},
      {2, {{0, 1, 3}, {1, 2, 3}}},
      {0, {{0, 1, 3}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    Fixture f(kTriangle);
    for (int32_t k = 0; k < 3; ++k) f.slot(k) = kSeamTriangleLoop;
    const TrimUV a = f.at(c.i)->uv, b = f.at((c.i + 1) % 3)->uv;
    ASSERT_EQ(f.split(c.i, {(a.u + b.u) / 2, (a.v + b.v) / 2}), 1);
    EXPECT_EQ(f.triangles(), c.want) << "split at " << c.i;
  }
}

TEST(SeamMarks, ApexEdgeSplitTwiceSharesTheApex) {
  Fixture f(kSquare);
  SeamMark* m = f.apex(0, {0.5, -1, 3});
  ASSERT_EQ(f.split(0, {0.5, 0}), 1);
  ASSERT_EQ(f.split(1, {0.75, 0}), 1);
  EXPECT_EQ(m->count, 3);
  const std::vector<Triple> want = {{0, 1, -1}, {1, 2, -1}, {2, 3, -1}};
  EXPECT_EQ(f.triangles(), want);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(std::get<SeamMark*>(f.slot(k)), m);
  // Freed with the last of its points: the first two only drop the count.
  vdamesh_on_vertex_freed(&f.engine, f.at(0));
  EXPECT_EQ(m->count, 2);
  EXPECT_EQ(std::get<int32_t>(f.slot(0)), 0);
  vdamesh_on_vertex_freed(&f.engine, f.at(2));
  EXPECT_EQ(m->count, 1);
  // The third goes with the loop (through the kernel's release hook); the
  // leak checker sees whether it was freed.
}

TEST(SeamMarks, LoopWithUnmarkedFirstPointIsLeftAlone) {
  Fixture f(kSquare);
  SeamMark* m = f.apex(2, {0.5, 2, 0});
  ASSERT_EQ(f.split(2, {0.5, 1}), 1);
  EXPECT_EQ(m->count, 1);
  EXPECT_FALSE(trimk::seam_marked(f.slot(3)));
  EXPECT_EQ(std::get<SeamMark*>(f.slot(2)), m);
}

TEST(SeamMarks, UnmarkedPointIsLeftAlone) {
  Fixture f(kSquare);
  f.ear(0, kEarFirst);
  f.ear(1, kEarMiddle);
  ASSERT_EQ(f.split(2, {0.5, 1}), 1);
  EXPECT_FALSE(trimk::seam_marked(f.slot(3)));
}

TEST(SeamMarks, EarSplits) {
  // Ear (0, 1, 2) on the square; the split edge and the triangles after it.
  struct Case {
    int32_t i;
    std::vector<Triple> want;
  } cases[] = {
      // Edge 0-1: the new point starts the ear, point 0 gets an apex at the ear's end.
      {0, {{0, 1, -1}, {1, 2, 3}}},
      // Edge 1-2: the new point gets an apex at the ear's start.
      {1, {{0, 1, 2}, {2, 3, -1}}},
  };
  for (const Case& c : cases) {
    Fixture f(kSquare);
    f.ear(0, kEarFirst);
    f.ear(1, kEarMiddle);
    const TrimUV a = f.at(c.i)->uv, b = f.at(c.i + 1)->uv;
    ASSERT_EQ(f.split(c.i, {(a.u + b.u) / 2, (a.v + b.v) / 2}), 1);
    EXPECT_EQ(f.triangles(), c.want) << c.i;
    const TrimVec** corners = nullptr;
    ASSERT_EQ(vdamesh_region_triangles(&f.engine, f.id, &corners), 2u);
    const TrimVec* apex = c.i == 0 ? corners[2] : corners[5];
    const TrimVec& want = c.i == 0 ? f.at(3)->xyz->pos : f.at(0)->xyz->pos;
    EXPECT_EQ(apex->x, want.x);
    EXPECT_EQ(apex->y, want.y);
    mm_free(corners);
  }
}

TEST(SeamMarks, SplitEarOfThreePointLoop) {
  Fixture f(kTriangle);
  f.ear(0, kEarFirst);
  f.ear(1, kEarMiddle);
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, 2}}));
  ASSERT_EQ(f.split(0, {1, 0}), 1);
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, 3}, {1, 2, 3}}));
}

TEST(SeamMarks, WrappedEar) {
  // Ear (3, 0, 1): value 1 on point 0, value 2 on point 3.
  Fixture f(kSquare);
  f.ear(0, kEarFirst);
  f.ear(3, kEarMiddle);
  f.apex(1, {2, 0.5, 0});
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, 3}, {1, 2, -1}}));
  // Split its first edge: the new point takes an apex at the last point.
  ASSERT_EQ(f.split(0, {0.5, 0}), 1);
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, 4}, {1, 2, -1}, {2, 3, -1}}));
}

TEST(SeamMarks, WrappedEarMiddleSplit) {
  Fixture f(kSquare);
  f.ear(0, kEarFirst);
  f.ear(3, kEarMiddle);
  f.apex(1, {2, 0.5, 0});
  f.apex(2, {0.5, 2, 0});
  ASSERT_EQ(f.split(3, {0, 0.5}), 1);
  // Point 3 now has an apex at point 1, the new point 4 is the ear's middle.
  const std::vector<Triple> want = {{0, 1, 4}, {1, 2, -1}, {2, 3, -1}, {3, 4, -1}};
  EXPECT_EQ(f.triangles(), want);
  const SeamMark* m = std::get<SeamMark*>(f.slot(3));
  EXPECT_EQ(m->apex.x, f.at(1)->xyz->pos.x);
  EXPECT_EQ(m->apex.y, f.at(1)->xyz->pos.y);
}

TEST(SeamMarks, EarStartWithoutMiddleMakesNoTriangle) {
  Fixture f(kSquare);
  f.ear(2, kEarFirst);
  EXPECT_TRUE(f.triangles().empty()) << "no (k, q, k) triangle";
  const TrimVec* stale[1] = {};
  const TrimVec** corners = stale;
  bool failed = true;
  EXPECT_EQ(vdamesh_region_triangles(&f.engine, f.id, &corners, &failed), 0u);
  EXPECT_EQ(corners, nullptr);
  EXPECT_FALSE(failed) << "none is no failure";
}

TEST(SeamMarks, MarkOnAPointWithoutPositionFails) {
  Fixture f(kSquare);
  f.apex(1, {0.5, 2, 0});
  auto* xyz = f.at(1)->xyz;
  f.at(1)->xyz = nullptr;
  const TrimVec** corners = nullptr;
  bool failed = false;
  EXPECT_EQ(vdamesh_region_triangles(&f.engine, f.id, &corners, &failed), 0u);
  f.at(1)->xyz = xyz;
  EXPECT_EQ(corners, nullptr);
  EXPECT_TRUE(failed);
}

TEST(SeamMarks, WrappedEarOverAnUnmarkedSecondPoint) {
  // Ear (3, 0, 1) where point 1 carries no mark (its own segment collapsed
  // onto one 3D point): the ear is still there.
  Fixture f(kSquare);
  f.ear(0, kEarFirst);
  f.ear(3, kEarMiddle);
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, 3}}));
}

TEST(SeamMarks, TriangleWithTwoCornersAtOnePlaceIsLeftOut) {
  // Points 1 and 2 a rounding step apart, as a split by a neighbour leaves
  // them: the apex triangle of segment 1 has no area in single precision.
  Fixture f({{0, 0}, {1, 0}, {1 + 1e-12, 0}, {1, 1}, {0, 1}});
  f.apex(1, {1, 0.5, 0});
  f.apex(0, {0.5, -1, 0});
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{0, 1, -1}}));
}

TEST(SeamMarks, StreamedPointBecomesAnEar) {
  Fixture f(kSquare);
  f.slot(0) = kSeamStreamed;
  f.slot(1) = kSeamStreamed;
  ASSERT_EQ(f.split(1, {1, 0.5}), 1);
  EXPECT_EQ(f.triangles(), (std::vector<Triple>{{1, 2, 3}}));
}

TEST(SeamMarks, ReleaseOfSmallValuesAndEars) {
  seam_mark_release(SeamSlot{kSeamTriangleLoop}, nullptr);
  seam_mark_release(SeamSlot{int32_t{0}}, nullptr);
  seam_mark_release(SeamSlot{static_cast<SeamMark*>(nullptr)}, nullptr);
  SeamMark* ear = seam_mark_new(kSeamEar, nullptr);
  ASSERT_NE(ear, nullptr);
  EXPECT_EQ(ear->count, 0);
  seam_mark_release(ear, nullptr);  // freed at once (the leak checker would see it otherwise)
}

TEST(SeamMarks, ManyTrianglesGrowTheCornerArray) {
  std::vector<TrimUV> ring;
  for (int k = 0; k < 100; ++k) ring.push_back({static_cast<double>(k), k % 2 ? 1.0 : 0.0});
  ring.push_back({50, -10});
  Fixture f(ring);
  for (int32_t k = 0; k + 1 < f.list().count; ++k) f.apex(k, {0, 0, 1});
  const std::vector<Triple> got = f.triangles();
  ASSERT_EQ(got.size(), static_cast<size_t>(f.list().count - 1));
  for (size_t k = 0; k < got.size(); ++k) {
    const int next = k + 2 == static_cast<size_t>(f.list().count) ? 0 : static_cast<int>(k) + 1;
    EXPECT_EQ(got[k], (Triple{static_cast<int>(k), next, -1})) << k;
  }
}

}  // namespace triangulate_vdamesh_vdamesh_seam_test
