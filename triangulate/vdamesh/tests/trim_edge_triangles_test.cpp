#include "triangulate/vdamesh/trim_edge_triangles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "triangulate/vdamesh/tests/grid_test_util.h"
#include "triangulate/vdamesh/tests/loops_in_code.h"
#include "triangulate/vdamesh/vdamesh_seam.h"

namespace triangulate_vdamesh_trim_edge_triangles_test {

using namespace vdm;
using trimk::TrimUV;
using trimk::TrimVec;

class EdgeTriangles : public vdm_grid_test::GridRun {
 protected:
  void TearDown() override {
    for (trimk::TrimLoop* l : loops.array)
      if (l) {
        for (int32_t i = 0; i + 1 < l->list.count; ++i) {
          seam_mark_release(l->list.entries[i].point->seam, nullptr);
          l->list.entries[i].point->seam = 0;
        }
      }
    GridRun::TearDown();
  }
  // A node of the loop's point number (1-based), or a grid node for loop 0.
  GridNode* at(int32_t loop, int32_t point, TrimUV uv) {
    GridNode* n = vdm_grid_test::make_node(uv.u, uv.v, loop ? kNodeTrimOnLine : kNodeInside);
    n->loop = loop;
    n->point = point;
    return n;
  }
  GridNode* on_loop(int32_t loop, int32_t point) {
    return at(loop, point, loops.array[loop - 1]->list.entries[point - 1].point->uv);
  }
  int triangle(GridNode* p, GridNode* a, GridNode* b) {
    const TrimUV uv[3] = {{p->u, p->v}, {a->u, a->v}, {b->u, b->v}};
    const TrimVec xyz[3] = {{p->u, p->v, 7}, {a->u, a->v, 0}, {b->u, b->v, 0}};
    return trim_edge_triangle(p, loops.array.data(), a, b, xyz, uv);
  }
  SeamSlot& slot(int32_t loop, int32_t point) { return loops.array[loop - 1]->list.entries[point - 1].point->seam; }
  static int32_t ear(const SeamSlot& s) {
    const auto* m = std::get_if<SeamMark*>(&s);
    return m && *m && (*m)->kind == kSeamEar ? (*m)->count : 0;
  }
  static int32_t small(const SeamSlot& s) {
    const auto* v = std::get_if<int32_t>(&s);
    return v ? *v : -1;
  }
  vdm_test::Loops loops;
};

TEST_F(EdgeTriangles, OneOnALoopSegmentLeavesAnApexMark) {
  loops.square(0, 1);
  GridNode* inner = at(0, 0, {0.5, 0.5});
  EXPECT_EQ(triangle(inner, on_loop(1, 1), on_loop(1, 2)), kEdgeTriangleTaken);
  const auto* m = std::get_if<SeamMark*>(&slot(1, 1));
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->kind, kSeamApex);
  EXPECT_EQ((*m)->count, 1);
  EXPECT_EQ((*m)->apex.x, 0.5);
  EXPECT_EQ((*m)->apex.z, 7);
  // A second triangle on the same segment is dropped.
  EXPECT_EQ(triangle(at(0, 0, {0.25, 0.5}), on_loop(1, 2), on_loop(1, 1)), kEdgeTriangleTaken);
  EXPECT_EQ((*m)->apex.x, 0.5);
  EXPECT_EQ(small(slot(1, 2)), 0);
  // The closing segment (points 4 and 1) is marked on point 4.
  EXPECT_EQ(triangle(on_loop(1, 1), inner, on_loop(1, 4)), kEdgeTriangleTaken);
  EXPECT_TRUE(std::holds_alternative<SeamMark*>(slot(1, 4)));
}

TEST_F(EdgeTriangles, SegmentOnOneThreeDPointLeavesNoMark) {
  loops.square(0, 1);
  trimk::TrimXYZPoint shared;
  loops.array[0]->list.entries[0].point->xyz = &shared;
  loops.array[0]->list.entries[1].point->xyz = &shared;
  EXPECT_EQ(triangle(at(0, 0, {0.5, 0.5}), on_loop(1, 1), on_loop(1, 2)), kEdgeTriangleTaken);
  EXPECT_EQ(small(slot(1, 1)), 0);
  loops.array[0]->list.entries[0].point->xyz = nullptr;
  loops.array[0]->list.entries[1].point->xyz = nullptr;
}

TEST_F(EdgeTriangles, ThreeConsecutivePointsLeaveEarMarks) {
  struct Case {
    int32_t a, b, c;        // 1-based point numbers of a five-point loop
    int32_t first, middle;  // points given the values 1 and 2
  };
  const std::vector<Case> cases = {{2, 3, 4, 2, 3}, {5, 4, 3, 3, 4}, {4, 5, 1, 4, 5}, {5, 1, 2, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << c.b << c.c);
    vdm_test::Loops fresh;
    std::swap(loops, fresh);
    loops.add({{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
    EXPECT_EQ(triangle(on_loop(1, c.a), on_loop(1, c.b), on_loop(1, c.c)), kEdgeTriangleTaken);
    for (int32_t k = 1; k <= 5; ++k) {
      const int32_t want = k == c.first ? kEarFirst : k == c.middle ? kEarMiddle : 0;
      EXPECT_EQ(ear(slot(1, k)), want) << k;
    }
    TearDown();
    std::swap(loops, fresh);
    SetUp();
  }
}

TEST_F(EdgeTriangles, ThreePointLoopIsMarkedThreeOnAll) {
  loops.add({{0, 0}, {1, 0}, {0, 1}});
  EXPECT_EQ(triangle(on_loop(1, 1), on_loop(1, 2), on_loop(1, 3)), kEdgeTriangleTaken);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(small(slot(1, k)), kSeamTriangleLoop);
}

TEST_F(EdgeTriangles, NonConsecutiveTrimPointsAreEmitted) {
  loops.square(0, 1);
  EXPECT_EQ(triangle(at(0, 0, {0.5, 0.5}), on_loop(1, 1), on_loop(1, 3)), kEdgeTriangleEmit);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(small(slot(1, k)), 0);
}

TEST_F(EdgeTriangles, ThreeVerticesOnTwoLoopPointsAreDropped) {
  loops.square(0, 1);
  EXPECT_EQ(triangle(on_loop(1, 1), on_loop(1, 1), on_loop(1, 2)), kEdgeTriangleTaken);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(small(slot(1, k)), 0);
}

TEST_F(EdgeTriangles, TrimNodeOffTheLoopIsNotPointZero) {
  loops.square(0, 1);
  // A node that names the loop but lies on none of its points.
  EXPECT_EQ(triangle(at(0, 0, {0.5, 0.5}), at(1, 1, {0.5, 0}), on_loop(1, 1)), kEdgeTriangleEmit);
  EXPECT_EQ(nearest_loop_point(0.5, 0, loops.array[0]->list), 0);
  EXPECT_EQ(nearest_loop_point(1, 1, loops.array[0]->list), 3);
}

TEST_F(EdgeTriangles, PointNumberBeyondTheLoopIsFoundAgain) {
  loops.add({{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
  GridNode* first = on_loop(1, 1);
  first->point = 7;  // no point of the loop
  EXPECT_EQ(triangle(first, on_loop(1, 2), on_loop(1, 3)), kEdgeTriangleTaken);
  EXPECT_EQ(ear(slot(1, 1)), kEarFirst);
  EXPECT_EQ(ear(slot(1, 2)), kEarMiddle);
}

TEST_F(EdgeTriangles, OtherLoopsAndPlainTrianglesAreEmitted) {
  loops.square(0, 1);
  loops.square(2, 3);
  EXPECT_EQ(triangle(on_loop(1, 1), on_loop(2, 1), at(0, 0, {1, 2})), kEdgeTriangleEmit);
  EXPECT_EQ(triangle(on_loop(1, 1), at(0, 0, {1, 2}), at(0, 0, {2, 2})), kEdgeTriangleEmit);
}

}  // namespace triangulate_vdamesh_trim_edge_triangles_test
