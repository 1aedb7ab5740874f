// Scan-line intersection and section hatching.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/repair/view_hatch.h"

namespace mesh_repair_view_hatch_test {

namespace {

ScanPolygon ring(std::vector<float> uv) {
  ScanPolygon p;
  p.points = std::move(uv);
  return p;
}

// A closed polygon in the plane z = z of the (x, y) corners.
void push_polygon(PolygonNode** list, const std::vector<float>& xy, float z) {
  IntersectionPolygon* p = plg_list_push_new(list, 0, 0, nullptr);
  ASSERT_NE(p, nullptr);
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    const float pt[3] = {xy[i], xy[i + 1], z};
    ASSERT_NE(plg_add_point(p, pt, nullptr, 0), nullptr);
  }
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scan_error = 0;
    scan_allow_equal = 0;
  }
  void TearDown() override { scan_allow_equal = 0; }
};

TEST_F(ScanTest, AVertexOnALineMovesUpAndTheRingStaysClosed) {
  ScanPolygons set;
  // Line 0 falls on the lowest vertex, line 2 on (2, 1).
  set.polygons.push_back(ring({0, 0, 2, 1, 0, 2, 0, 0}));
  ScanLines lines;
  scan_allow_equal = 1;  // the right side ends where the left one runs
  testing::internal::CaptureStderr();
  const int scanned = scan_intersect(&set, 0.5, 0.5, &lines);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(scanned, 1);
  const std::vector<float>& p = set.polygons[0].points;
  EXPECT_EQ(p[1], 0.0f + kScanShift);
  EXPECT_EQ(p[6], p[0]);
  EXPECT_EQ(p[7], p[1]);
  EXPECT_EQ(lines.lines[0].position, 0.0f);
  for (const ScanLine& l : lines.lines) EXPECT_EQ(l.nodes.size() % 2, 0u) << l.position;
  EXPECT_EQ(lines.lines[2].nodes.size(), 2u);  // the line at 1 still crosses both sides
}

TEST_F(ScanTest, ThreeCrossingsWarnAndLaterLinesAreStillHatched) {
  ScanPolygons set;
  set.polygons.push_back(ring({0, 0.25f, 4, 0.25f, 4, 3.75f, 0, 3.75f, 0, 0.25f}));
  set.polygons.push_back(ring({1, 1.5f, 2, 2.5f}));  // one open edge across line 2
  ScanLines lines;
  testing::internal::CaptureStderr();
  const int scanned = scan_intersect(&set, 0.0, 1.0, &lines);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: odd number of ipts, 1:2.000000.\n");
  ASSERT_EQ(scanned, 1);
  PolygonNode* list = nullptr;
  int count = 0, err = 0;
  ASSERT_EQ(hatch_polylines(2, 7.0, &lines, &count, &list, &err), 1);
  EXPECT_EQ(count, 3);
  std::vector<float> levels;  // y of every hatch line, newest first
  for (PolygonNode* n = list; n; n = n->next) {
    ASSERT_EQ(n->polygon->count, 2);
    EXPECT_EQ(n->polygon->points[0].pos[2], 7.0f);
    EXPECT_EQ(n->polygon->points[0].pos[1], n->polygon->points[1].pos[1]);
    levels.push_back(n->polygon->points[0].pos[1]);
  }
  EXPECT_EQ(levels, (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(list->next->polygon->points[1].pos[0], 1.5f);  // the odd line's first pair
  plg_list_free(&list);
}

TEST_F(ScanTest, EqualCrossingsAreKeptOnlyWhenAllowed) {
  struct Case {
    int allow;
    int result;
    std::size_t nodes;
    int error;
  };
  for (const Case& c : {Case{1, 1, 2, 0}, Case{0, 0, 1, SCAN_ERR_EQUAL}}) {
    scan_error = 0;
    scan_allow_equal = c.allow;
    ScanLine line;
    ASSERT_EQ(scan_line_insert(0, 0, 3.0f, &line), 1);
    EXPECT_EQ(scan_line_insert(0, 0, 3.0f, &line), c.result);
    EXPECT_EQ(line.nodes.size(), c.nodes);
    EXPECT_EQ(scan_error, c.error);
  }
  scan_allow_equal = 0;
  ScanLine line;
  for (float u : {5.0f, 1.0f, 3.0f}) ASSERT_EQ(scan_line_insert(0, 0, u, &line), 1);
  EXPECT_EQ(line.nodes[0].u, 1.0f);
  EXPECT_EQ(line.nodes[2].u, 5.0f);
}

TEST_F(ScanTest, TooSmallASpacingScansNothing) {
  ScanPolygons set;
  set.polygons.push_back(ring({0, 0, 1, 0, 1, 1, 0, 0}));
  ScanLines lines;
  EXPECT_EQ(scan_intersect(&set, 0.0, 0.00001, &lines), 0);
  EXPECT_EQ(scan_error, SCAN_ERR_SPACING);
  EXPECT_TRUE(lines.lines.empty());
}

class HatchTest : public ScanTest {
 protected:
  MeshContext view{};
  TreeNode root{};
  PolygonNode* sections = nullptr;
  PolygonNode* hatch = nullptr;
  void SetUp() override {
    ScanTest::SetUp();
    const float box[6] = {0, 0, -5, 10, 10, 5};
    std::copy(box, box + 6, root.box);
    view.tree = &root;
  }
  void TearDown() override {
    plg_list_free(&sections);
    plg_list_free(&hatch);
    ScanTest::TearDown();
  }
};

TEST_F(HatchTest, SpacingZeroGivesFortiethsOfTheExtentAt45Degrees) {
  push_polygon(&sections, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, 2.5f);
  int count = 0, err = 0;
  ASSERT_EQ(section_hatch(sections, 0.0, &hatch, &count, &err, &view), 1);
  EXPECT_EQ(err, 0);
  // The square's diagonal across lines 0.5 apart: about 10 sqrt(2) / 0.5.
  EXPECT_NEAR(count, 28, 1);
  EXPECT_EQ(plg_list_count(hatch), count);
  std::vector<double> offsets;  // x + y along each line, which is constant
  for (PolygonNode* n = hatch; n; n = n->next) {
    const float* a = n->polygon->points[0].pos;
    const float* b = n->polygon->points[1].pos;
    EXPECT_NEAR(std::fabs(double(b[0]) - a[0]), std::fabs(double(b[1]) - a[1]), 1e-4);
    EXPECT_NEAR(double(a[0]) + a[1], double(b[0]) + b[1], 1e-4);
    EXPECT_EQ(a[2], 2.5f);
    offsets.push_back(double(a[0]) + a[1]);
  }
  ASSERT_GE(offsets.size(), 2u);
  // Neighbouring lines lie (10 + 10) / 40 apart.
  EXPECT_NEAR(std::fabs(offsets[0] - offsets[1]) / std::sqrt(2.0), 0.5, 1e-3);
}

TEST_F(HatchTest, AGivenSpacingIsKeptAndATooSmallOneHatchesNothing) {
  push_polygon(&sections, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, 0.0f);
  int count = 0, err = 0;
  ASSERT_EQ(section_hatch(sections, 1.0, &hatch, &count, &err, &view), 1);
  EXPECT_NEAR(count, 14, 1);
  plg_list_free(&hatch);
  count = 0;
  ASSERT_EQ(section_hatch(sections, 0.00001, &hatch, &count, &err, &view), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hatch, nullptr);
  EXPECT_EQ(err, 0);
}

}  // namespace

}  // namespace mesh_repair_view_hatch_test
