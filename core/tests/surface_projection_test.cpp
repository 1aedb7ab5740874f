#include "core/surface_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/record_buffer.h"
#include "core/tests/record_fixture.h"
#include "util/bezier.h"
#include "util/curveseg.h"
#include "util/patchstore.h"
#include "util/flatten.h"
#include "util/utilmem.h"

namespace core_surface_projection_test {

namespace {

struct FreeCurve {
  void operator()(CurveSegmentList* c) const { free_curve_segment_list(c); }
};
using Curve = std::unique_ptr<CurveSegmentList, FreeCurve>;

const std::vector<float> kSquare = {4, 4, 0, 16, 5, 0, 15, 15, 0, 5, 14, 0};

class PolylineCurves : public ::testing::Test {
 protected:
  void TearDown() override {
    free_bernstein_caches();
    reset_patch_scratch();
    reset_flatten_state();
  }
};
using PolylineProjection = PolylineCurves;

TEST_F(PolylineCurves, SegmentsOfPolylineRecords) {
  struct Case {
    int32_t listtype;
    int segments;  // -1: refused
  };
  for (const Case& c : {Case{POLYG3, 4}, Case{POLYL3, 3}, Case{BSP_CURV3, -1}}) {
    const Words p = point_list(c.listtype, PDATA, 12, kSquare);
    Curve curve(polyline_record_to_curve(p.data()));
    if (c.segments < 0) {
      EXPECT_EQ(curve, nullptr);
      continue;
    }
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->count, c.segments);
    // The last segment (Bezier form) ends at the first point or the last.
    EXPECT_EQ(curve->items[curve->count - 1]->c[0].data[1], c.listtype == POLYG3 ? 4 : 5);
  }
  EXPECT_EQ(polyline_record_to_curve(point_list(POLYL3, PDATA, 12, {}).data()), nullptr);
}

// A linear (u, v) curve through the points, closed when asked.
Curve uv_curve(const std::vector<std::array<double, 2>>& points, bool closed) {
  Curve c(new_curve_segment_list());
  const std::size_t n = points.size();
  for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
    CurveSegment* s = new_curve_segment(1);
    const auto& a = points[i];
    const auto& b = points[(i + 1) % n];
    for (int k = 0; k < 2; ++k) {
      s->c[k].data[0] = a[k];
      s->c[k].data[1] = b[k] - a[k];
    }
    push_curve_segment(c.get(), s);
  }
  return c;
}

TEST_F(PolylineCurves, RecordsOfResultCurves) {
  const std::vector<std::array<double, 2>> pts = {{1, 2}, {3, 2}, {3, 5}, {1, 5}};
  for (bool closed : {true, false}) {
    Curve c = uv_curve(pts, closed);
    RecordBuffer b;
    ASSERT_NE(buffer_append_new_record(&b, NODE, INTERSET2, nullptr), nullptr);
    ASSERT_EQ(curve_to_record2d(c.get(), &b), 1);
    ASSERT_EQ(curve_to_record3d(c.get(), &b), 1);
    const std::vector<int32_t*> kids = child_records(b.root);
    ASSERT_EQ(kids.size(), 2u);
    const int points = 4;  // closed: one per segment (4); open: one more than the 3 segments
    EXPECT_EQ(rec_listtype(kids[0]), closed ? POLYG2 : POLYL2);
    EXPECT_EQ(rec_datalen(kids[0]), 2 * points);
    EXPECT_EQ(rec_listtype(kids[1]), closed ? POLYG3 : POLYL3);
    EXPECT_EQ(rec_datalen(kids[1]), 3 * points);
    // 2D points keep x = v, y = u.
    const int32_t* d = kids[0] + rec_headlen(kids[0]);
    EXPECT_EQ(word_float(d[2]), 2);
    EXPECT_EQ(word_float(d[3]), 3);
    free_record_buffer(&b);
  }
  // Segments above degree 1 are refused.
  Curve cubic(new_curve_segment_list());
  push_curve_segment(cubic.get(), new_curve_segment(3));
  RecordBuffer b;
  buffer_append_new_record(&b, NODE, INTERSET2, nullptr);
  EXPECT_EQ(curve_to_record2d(cubic.get(), &b), 0);
  free_record_buffer(&b);
}

// A flat Bezier grid of 2 x 2 patches: point (u, v) lies at (10 v, 10 u, 0).
Words flat_surface() {
  std::vector<Words> rows;
  for (int i = 0; i < 8; ++i) {
    std::vector<float> xs;
    const double u = i / 4 + (i % 4) / 3.0;
    for (int j = 0; j < 8; ++j) xs.insert(xs.end(), {float(10 * (j / 4 + (j % 4) / 3.0)), float(10 * u), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  return node_list(SURFACE, 99, rows);
}

TEST_F(PolylineProjection, SquareOnAFlatSurface) {
  const Words s = flat_surface();
  const Words p = point_list(POLYG3, PDATA, 12, kSquare);
  int32_t* tree = reinterpret_cast<int32_t*>(1);
  ASSERT_EQ(project_polyline_onto_surface(s.data(), p.data(), 0.01, &tree), 1);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree[W_SUBTYPE], INTERSET2);
  const std::vector<int32_t*> kids = child_records(tree);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(rec_listtype(kids[0]), POLYG2);
  const int32_t* d = kids[0] + rec_headlen(kids[0]);
  const int n = rec_datalen(kids[0]) / 2;
  for (std::size_t k = 0; k < kSquare.size(); k += 3) {
    double best = 1e30;
    for (int i = 0; i < n; ++i)
      best = std::min<double>(best, std::hypot(word_float(d[2 * i]) - kSquare[k] / 10,
                                               word_float(d[2 * i + 1]) - kSquare[k + 1] / 10));
    EXPECT_LT(best, 1e-3) << k;
  }
  mm_free(tree);
  // A B-spline curve record is refused.
  const Words spline = point_list(BSP_CURV3, PDATA, 12, kSquare);
  EXPECT_EQ(project_polyline_onto_surface(s.data(), spline.data(), 0.01, &tree), 0);
  EXPECT_EQ(tree, nullptr);
}

}  // namespace

}  // namespace core_surface_projection_test
