// Cutter curves without a window: the record's camera and depths, the
// triangle tool, and the overlay pictures read back command by command.
#include "view/cutter_curves.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/ops/model_init.h"
#include "view/scene.h"

namespace view_cutter_curves_test {

namespace {

class CutterCurves : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_init();
    model_block_init();
    view_panes_reset();
    ViewPanes& v = view_panes();
    v.camera[0].eye = {0, 0, 10};
    v.camera[0].target = {0, 0, 0};
    v.camera[0].up = {0, 1, 0};
  }
  void TearDown() override {
    view_panes_reset();
    core_memory_reset();
    core_hooks_reset();
  }
};

std::vector<int32_t> curve(int32_t lt, const std::vector<float>& xyz) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(r.data(), lt, PDATA);
  for (float v : xyz) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(xyz.size());
  return r;
}

// A square of side 4 about (1, 2) at height z.
std::vector<int32_t> square(float z) { return curve(POLYG3, {-1, 0, z, 3, 0, z, 3, 4, z, -1, 4, z}); }

// Every directed edge of the triangle tool meets its reverse exactly once:
// the tool is closed and its faces turn one way.
bool closed_and_oriented(const std::vector<int32_t>& tool) {
  std::map<std::array<float, 6>, int> edges;
  rec_for_each_child(tool.data(), [&](const int32_t* f) {
    const int32_t* w = f + rec_headlen(f);
    for (int k = 0; k < 3; ++k) {
      const int j = (k + 1) % 3;
      ++edges[{word_float(w[3 * k]), word_float(w[3 * k + 1]), word_float(w[3 * k + 2]), word_float(w[3 * j]),
               word_float(w[3 * j + 1]), word_float(w[3 * j + 2])}];
    }
    return true;
  });
  for (const auto& [e, n] : edges) {
    const auto back = edges.find({e[3], e[4], e[5], e[0], e[1], e[2]});
    if (n != 1 || back == edges.end() || back->second != 1) return false;
  }
  return !edges.empty();
}

void box_of(std::vector<int32_t>& rec, float box[6]) { ASSERT_TRUE(get_record_bbox3d(rec.data(), box, 0)); }

}  // namespace

TEST_F(CutterCurves, ANewRecordHasNoDepthLimitAndItsToolIsAboutOneSceneSizeLongCentred) {
  std::vector<int32_t> outline = square(3);
  std::vector<int32_t> rec = cutter_curve_record(outline.data());
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(entity_get_kind(rec.data()), kCutterCurveKind);
  EXPECT_EQ(rec_subtype(rec.data()), INTERSET3);
  EXPECT_EQ(word_float(rec[26 + 2]), 10.0f);  // the eye's z
  float n = 0, f = 0;
  EXPECT_FALSE(get_cutter_depths(rec.data(), &n, &f));
  EXPECT_FLOAT_EQ(n, -0.51020408163265f);
  EXPECT_FLOAT_EQ(f, 0.51020408163265f);
  std::vector<int32_t> tool = cutter_curve_prepare(rec.data());
  ASSERT_FALSE(tool.empty());
  EXPECT_EQ(rec_subtype(tool.data()), POLYHD);
  EXPECT_EQ(entity_get_kind(tool.data()), 2);
  EXPECT_EQ(count_child_records(tool.data()), 12);  // two triangles a side, two a cap
  float box[6];
  box_of(tool, box);
  const float size = get_scene_size();  // no scene: 1
  EXPECT_NEAR(box[5] - box[2], 1.0204082f * size, 1e-4);
  EXPECT_NEAR((box[5] + box[2]) / 2, 3.0f, 1e-4);
  EXPECT_NEAR(box[0], -1.0f, 1e-4);
  EXPECT_NEAR(box[4], 4.0f, 1e-4);
  EXPECT_TRUE(closed_and_oriented(tool));
  // Limited depths: the tool spans them.
  set_cutter_depths(rec.data(), true, -0.25f, 0.75f);
  EXPECT_TRUE(get_cutter_depths(rec.data(), &n, &f));
  tool = cutter_curve_prepare(rec.data());
  box_of(tool, box);
  EXPECT_NEAR(box[2], 2.75f, 1e-4);
  EXPECT_NEAR(box[5], 3.75f, 1e-4);
  set_cutter_depths(rec.data(), false, 0.5f, 0.0f);
  EXPECT_FALSE(get_cutter_depths(rec.data(), &n, &f));
}

TEST_F(CutterCurves, AnLShapedOutlineEitherWayRoundGivesAClosedTool) {
  for (bool reversed : {false, true}) {
    std::vector<float> l = {0, 0, 1, 4, 0, 1, 4, 1, 1, 1, 1, 1, 1, 4, 1, 0, 4, 1};
    if (reversed)
      for (std::size_t i = 0, j = l.size() - 3; i < j; i += 3, j -= 3)
        for (int k = 0; k < 3; ++k) std::swap(l[i + k], l[j + k]);
    std::vector<int32_t> outline = curve(POLYG3, l);
    std::vector<int32_t> rec = cutter_curve_record(outline.data());
    std::vector<int32_t> tool = cutter_curve_prepare(rec.data());
    ASSERT_FALSE(tool.empty());
    EXPECT_EQ(count_child_records(tool.data()), 12 + 2 * 4) << reversed;
    EXPECT_TRUE(closed_and_oriented(tool)) << reversed;
  }
}

TEST_F(CutterCurves, ABezierOutlineIsRefused) {
  std::vector<int32_t> outline = curve(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 0});
  std::vector<int32_t> rec = cutter_curve_record(outline.data());
  ASSERT_FALSE(rec.empty());
  EXPECT_TRUE(cutter_curve_prepare(rec.data()).empty());
}

TEST_F(CutterCurves, TheDepthOfAPointAndTheCurveMovedOntoIt) {
  const float p[3] = {5, 6, 7};
  EXPECT_FLOAT_EQ(cutter_curve_depth(p), 7.0f);
  EXPECT_FLOAT_EQ(current_cut_depth(), 7.0f);
  std::vector<int32_t> c = square(3);
  cutter_curve_to_view(c, -2);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(word_float(c[rec_headlen(c.data()) + 3 * i + 2]), -2.0f);
  EXPECT_FLOAT_EQ(word_float(c[rec_headlen(c.data()) + 3]), 3.0f);
  // Seen along x, the depth is the x coordinate.
  view_panes().camera[0].eye = {10, 0, 0};
  view_panes().camera[0].up = {0, 0, 1};
  EXPECT_FLOAT_EQ(cutter_curve_depth(p), 5.0f);
}

TEST_F(CutterCurves, ARecordWithoutDepthLimitsHasNoPreview) {
  std::vector<int32_t> outline = square(0);
  std::vector<int32_t> rec = cutter_curve_record(outline.data());
  EXPECT_TRUE(cutter_depth_preview(rec.data()).empty());
  set_cutter_depths(rec.data(), true, -0.5f, 0.5f);
  const std::vector<std::vector<float>> chains = cutter_depth_preview(rec.data());
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0].size(), 8u);
  EXPECT_EQ(chains[1].size(), 8u);
}

// Boxes of the picture: strips of 5 points, their half width.
std::vector<float> box_sizes(const OverlayPicture& pic) {
  std::vector<float> out;
  for (const OverlayPicture::Command& c : pic.commands)
    if (c.kind == OverlayPicture::strip && c.count == 5) out.push_back((pic.xy[2 * (c.first + 1)] - pic.xy[2 * c.first]) / 2);
  return out;
}

std::size_t line_points(const OverlayPicture& pic) {
  std::size_t n = 0;
  for (const OverlayPicture::Command& c : pic.commands)
    if (c.kind == OverlayPicture::lines) n += c.count;
  return n;
}

TEST_F(CutterCurves, OverlayBoxesSegmentsAndSelectionMarks) {
  CutterOverlay o;
  o.xy = {10, 10, 50, 10, 50, 50, 10, 50};
  o.closed = true;
  o.viewport = {0, 0, 100, 100};
  o.selected = {2};
  OverlayPicture one = cutter_overlay_picture(o, true, true);
  // Four point boxes, one selection box, no +/-5 box for one selected point.
  EXPECT_EQ(box_sizes(one), (std::vector<float>{2, 2, 2, 2, 3}));
  // Four sides and the highlighted one before point 2.
  EXPECT_EQ(line_points(one), 10u);
  o.selected = {2, 3};
  EXPECT_EQ(box_sizes(cutter_overlay_picture(o, true, true)), (std::vector<float>{2, 2, 2, 2, 3, 3, 5}));
  // A point beyond the 16-bit range: its box clamped, its segments left out;
  // a segment leaving the viewport clipped at its edge.
  o.selected.clear();
  o.closed = false;
  o.xy = {10, 10, 40000, 10, 10, 50, 200, 50};
  const OverlayPicture far = cutter_overlay_picture(o, true, false);
  EXPECT_EQ(line_points(far), 2u);
  ASSERT_FALSE(far.xy.empty());
  EXPECT_FLOAT_EQ(far.xy[far.xy.size() - 2], 100.0f);
  bool clamped = false;
  for (float v : far.xy) clamped = clamped || v == 32767.0f;
  EXPECT_TRUE(clamped);
}

}  // namespace view_cutter_curves_test
