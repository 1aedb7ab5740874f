// Outline crossings and hidden lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/repair/view_lines.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"

namespace mesh_repair_view_lines_test {

namespace {

using Points = std::vector<std::array<float, 3>>;

constexpr double kDepth = 1.5;  // a section plane's depth

// Pushes a polygon of the points (at the head) with the kind.
IntersectionPolygon* push_line(PolygonNode** list, const Points& pts, int32_t kind = 0) {
  IntersectionPolygon* p = plg_list_push_new(list, 1, 0, nullptr);
  EXPECT_NE(p, nullptr);
  p->kind = kind;
  for (const auto& q : pts) EXPECT_NE(plg_add_point(p, q.data(), nullptr, 0), nullptr);
  return p;
}

Points points_of(const IntersectionPolygon* p) {
  Points out;
  for (int32_t i = 0; i < p->count; ++i)
    out.push_back({p->points[i].pos[0], p->points[i].pos[1], p->points[i].pos[2]});
  return out;
}

class OutlineTest : public MeshTest {
 protected:
  PolygonNode* outline = nullptr;
  PolygonNode* sections = nullptr;
  TriCell* list = nullptr;
  void TearDown() override {
    plg_list_free(&outline);
    plg_list_free(&sections);
    trilist_free(&list, &ctx);
    MeshTest::TearDown();
  }
};

TEST_F(OutlineTest, TheLowerOfTwoCrossingSegmentsGetsThePointBothWhenTheirDepthsOverlap) {
  struct Case {
    float a_z[2], b_z[2];
    int a_points, b_points;  // after the split
  };
  const Case cases[] = {
      {{0, 0}, {5, 5}, 3, 2},  // b wholly nearer the eye: only a is split
      {{5, 5}, {0, 0}, 2, 3},
      {{0, 2}, {1, 3}, 3, 3},  // depth ranges overlap
  };
  for (const Case& c : cases) {
    plg_list_free(&outline);
    IntersectionPolygon* a = push_line(&outline, {{0, -1, c.a_z[0]}, {0, 1, c.a_z[1]}});
    IntersectionPolygon* b = push_line(&outline, {{-1, 0, c.b_z[0]}, {1, 0, c.b_z[1]}});
    int err = 0;
    ASSERT_EQ(outline_split_crossings(outline, &err, &ctx), 1);
    EXPECT_EQ(a->count, c.a_points);
    EXPECT_EQ(b->count, c.b_points);
    EXPECT_EQ(a->edge_count, 0);
    if (a->count == 3) {
      EXPECT_FLOAT_EQ(a->points[1].pos[1], 0.0f);
      EXPECT_FLOAT_EQ(a->points[1].pos[2], (c.a_z[0] + c.a_z[1]) / 2);  // on a itself
    }
  }
}

TEST_F(OutlineTest, SectionPolygonsAreNeitherSplitNorSplitOthers) {
  IntersectionPolygon* s = push_line(&outline, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}},
                                     kSectionKind);
  IntersectionPolygon* a = push_line(&outline, {{0, -2, 0}, {0, 2, 0}});
  IntersectionPolygon* b = push_line(&outline, {{-2, 0, 5}, {2, 0, 5}});
  int err = 0;
  ASSERT_EQ(outline_split_crossings(outline, &err, &ctx), 1);
  EXPECT_EQ(s->count, 5);
  EXPECT_EQ(b->count, 2);
  EXPECT_EQ(a->count, 3);  // only where b crosses it
  EXPECT_EQ(segment_visibility(s, 0, nullptr, nullptr, &err, &ctx), 1);
}

TEST_F(OutlineTest, ASegmentEndingJustShortOfACandidateSplitsItAndCollinearOnesSplitAtInnerEnds) {
  // a ends t / 2 short of b's line (within the search box): b is split where
  // the lines cross.
  IntersectionPolygon* b = push_line(&outline, {{-1, 0, 0}, {1, 0, 0}});
  const float t = point_tolerance;
  push_line(&outline, {{0.25f, 1, 1}, {0.25f, t / 2, 1}});
  // Collinear with b, overlapping: b gets a point at c's inner end only.
  push_line(&outline, {{0.5f, 0, 2}, {3, 0, 2}});
  int err = 0;
  ASSERT_EQ(outline_split_crossings(outline, &err, &ctx), 1);
  Points got = points_of(b);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FLOAT_EQ(got[1][0], 0.25f);
  EXPECT_FLOAT_EQ(got[2][0], 0.5f);
}

TEST_F(OutlineTest, HidingNeedsATriangleAboveTheMidpointAndBehindTheSection) {
  // One big triangle in the plane z = 0 over the origin.
  push_tri(&list, {-10, -10, 0}, {10, -10, 0}, {0, 10, 0});
  tree_over(list, &ctx);
  struct Case {
    float z;           // of the segment
    const double* depth;
    int expected;
  };
  const double behind = 1.0;   // the plane in front of the triangle
  const double before = -2.0;  // the triangle in front of the plane
  const Case cases[] = {
      {0.0f, nullptr, 1},    // on the triangle's face
      {-1.0f, nullptr, 2},   // below it
      {1.0f, nullptr, 1},    // above it
      {-3.0f, &behind, 2},   // the triangle lies behind the section plane
      {-3.0f, &before, 1},   // in front of the section nothing hides
  };
  for (const Case& c : cases) {
    plg_list_free(&outline);
    IntersectionPolygon* p = push_line(&outline, {{-1, 0, c.z}, {1, 0, c.z}});
    int err = 0;
    EXPECT_EQ(segment_visibility(p, 0, c.depth, nullptr, &err, &ctx), c.expected) << c.z;
  }
}

TEST_F(OutlineTest, ClassifyCutsPolylinesWhereTheClassChanges) {
  push_tri(&list, {-1, -1, 5}, {1, -1, 5}, {0, 1, 5});
  tree_over(list, &ctx);
  // Runs under the triangle in its middle, beside it at both ends.
  push_line(&outline, {{-5, 0, 0}, {-0.25f, 0, 0}, {0.25f, 0, 0}, {5, 0, 0}});
  int err = 0;
  ASSERT_EQ(outline_split_crossings(outline, &err, &ctx), 1);
  PolygonNode* visible = nullptr;
  PolygonNode* hidden = nullptr;
  int nv = 0, nh = 0;
  OutlineClassify job;
  job.outline = outline;
  job.visible = &visible;
  job.visible_count = &nv;
  job.hidden = &hidden;
  job.hidden_count = &nh;
  job.err = &err;
  job.view = &ctx;
  ASSERT_EQ(outline_classify(job), 1);
  EXPECT_EQ(nv, 2);
  EXPECT_EQ(nh, 1);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(points_of(hidden->polygon), (Points{{-0.25f, 0, 0}, {0.25f, 0, 0}}));
  // A section polygon around the segments hides what no triangle hides.
  push_line(&sections, {{-4, -1, 0}, {4, -1, 0}, {4, 1, 0}, {-4, 1, 0}, {-4, -1, 0}}, kSectionKind);
  const double depth = 10.0;
  const IntersectionPolygon* p = outline->polygon;
  EXPECT_EQ(segment_visibility(p, 0, &depth, sections, &err, &ctx), 2);
  EXPECT_EQ(segment_visibility(p, p->count - 2, &depth, nullptr, &err, &ctx), 1);
  plg_list_free(&visible);
  plg_list_free(&hidden);
}

TEST_F(OutlineTest, ClassifyGivesEverySegmentTheClassOfItsOwnTest) {
  // A bumpy surface of many triangles and a tilted one over part of it.
  auto h = [](int i, int j) { return float((i * 3 + j * 5) % 7) * 0.5f; };
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const float x = float(i), y = float(j);
      push_tri(&list, {x, y, h(i, j)}, {x + 1, y, h(i + 1, j)}, {x + 1, y + 1, h(i + 1, j + 1)});
      push_tri(&list, {x, y, h(i, j)}, {x + 1, y + 1, h(i + 1, j + 1)}, {x, y + 1, h(i, j + 1)});
    }
  push_tri(&list, {1, 1, 2}, {7, 2, 4}, {3, 7, 1});
  tree_over(list, &ctx);
  // Short segments at many depths, and the surface's own edges (midpoints on
  // triangle borders), each a polyline of its own.
  std::vector<IntersectionPolygon*> segs;
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      const float x = float(a) * 0.5f, y = float(b) * 0.5f, z = float((a * 7 + b * 3) % 11) * 0.3f - 0.2f;
      segs.push_back(push_line(&outline, {{x, y, z}, {x + 0.5f, y + 0.25f, z}}));
    }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      segs.push_back(push_line(&outline, {{float(i), float(j), h(i, j)},
                                          {float(i + 1), float(j), h(i + 1, j)}}));
  for (const double* depth : {static_cast<const double*>(nullptr), &kDepth}) {
    PolygonNode* visible = nullptr;
    PolygonNode* hidden = nullptr;
    int nv = 0, nh = 0, err = 0;
    OutlineClassify job;
    job.outline = outline;
    job.depth = depth;
    job.visible = &visible;
    job.visible_count = &nv;
    job.hidden = &hidden;
    job.hidden_count = &nh;
    job.err = &err;
    job.view = &ctx;
    ASSERT_EQ(outline_classify(job), 1);
    std::vector<Points> expected_hidden, got_hidden;
    int expected_visible = 0;
    for (const IntersectionPolygon* p : segs) {
      const int c = segment_visibility(p, 0, depth, nullptr, &err, &ctx);
      if (c == 2)
        expected_hidden.push_back(points_of(p));
      else
        ++expected_visible;
    }
    for (const PolygonNode* n = hidden; n; n = n->next) got_hidden.push_back(points_of(n->polygon));
    std::sort(expected_hidden.begin(), expected_hidden.end());
    std::sort(got_hidden.begin(), got_hidden.end());
    EXPECT_EQ(got_hidden, expected_hidden);
    EXPECT_EQ(nv, expected_visible);
    EXPECT_GT(nh, 20);  // the case holds hidden segments
    EXPECT_GT(nv, 20);  // and visible ones
    plg_list_free(&visible);
    plg_list_free(&hidden);
  }
}

}  // namespace

}  // namespace mesh_repair_view_lines_test
