#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/dimension_records.h"

namespace model_dimension_helpers_test {

namespace {

class DimensionHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
  }
  void TearDown() override {
    set_keep_dimensions(0);
    core_memory_reset();
    core_hooks_reset();
  }
  static std::vector<int32_t*> dims() { return rec_children(get_dimensioning_list(0)); }
  template <class T>
  static T block(float base, const char* text = "t") {
    T b{};
    auto* f = reinterpret_cast<float*>(&b);
    for (std::size_t i = 0; i < (sizeof(T) - kDimTextBytes) / sizeof(float); ++i)
      f[i] = base + static_cast<float>(i);
    set_dim_text(b.text, text);
    return b;
  }
  // One record of each kind, in listtype order.
  static void add_all() {
    add_dim_point(nullptr, block<DimPointData>(0), 7);
    add_dim_distance(nullptr, block<DimDistanceData>(100), 255);
    add_dim_angle(nullptr, block<DimAngleData>(200), 255);
    add_dim_radius(nullptr, block<DimRadiusData>(300), 127);
    add_dim_annotation(nullptr, block<DimAnnotationData>(400), 7);
    add_dim_modelinfo(nullptr, block<DimModelInfoData>(500), 3);
  }
};

TEST_F(DimensionHelpers, KindsPointsAndAttachment) {
  add_all();
  const std::vector<int32_t*> d = dims();
  ASSERT_EQ(d.size(), 6U);
  // kind, answer of get_dimension_points, text position's first float,
  // reference point's first float.
  struct Case {
    int kind, answer;
    float pos, ref;
  };
  const Case cases[] = {
      {1, 1, 3, 0},       // point: vector at words 3..5, point 0
      {2, 1, 124, 118},   // distance: vector at 24, first of points 6,7
      {4, 1, 224, 203},   // angle: point 1
      {3, 1, 318, 309},   // radius: first of points 3
      {5, 1, 403, 400},   // attached mark-up
      {6, 0, 500, 500},   // model information: its point both ways
  };
  for (std::size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dimension_kind(d[i]), cases[i].kind);
    float pos[3] = {}, ref[3] = {};
    EXPECT_EQ(get_dimension_points(d[i], pos, ref), cases[i].answer);
    EXPECT_EQ(pos[0], cases[i].pos);
    EXPECT_EQ(ref[0], cases[i].ref);
    EXPECT_EQ(dimension_has_point(d[i]), cases[i].kind == 6 ? 0 : 1);
  }
  EXPECT_EQ(dimension_kind(get_dimensioning_list(0)), 0);
  EXPECT_EQ(dimension_kind(nullptr), 0);

  // A detached mark-up has no point; the hidden bit is a separate one.
  ASSERT_EQ(set_annotation_attached(d[4], 0), 1);
  float pos[3], ref[3];
  EXPECT_EQ(get_dimension_points(d[4], pos, ref), 0);
  EXPECT_EQ(dimension_has_point(d[4]), 0);
  EXPECT_EQ(dimension_visible(d[4]), 1);
  set_annotation_attached(d[4], 1);
  EXPECT_EQ(dimension_has_point(d[4]), 1);
  EXPECT_EQ(set_annotation_attached(get_dimensioning_list(0), 0), 0);
}

TEST_F(DimensionHelpers, OnlyRadiiTakeTheArcFlag) {
  add_all();
  const std::vector<int32_t*> d = dims();
  for (int32_t* rec : d) {
    const bool radius = dimension_kind(rec) == kDimKindRadius;
    SCOPED_TRACE(dimension_kind(rec));
    const int32_t flags = get_record_flag_byte(rec);
    EXPECT_EQ(set_dimension_arc_flag(rec, 1), radius ? 1 : 0);
    EXPECT_EQ(dimension_arc_flag(rec), radius ? 1 : 0);
    // The arc bit leaves the hidden and detached bits alone.
    EXPECT_EQ(get_record_flag_byte(rec) & ~8, flags);
    EXPECT_EQ(dimension_visible(rec), 1);
    set_dimension_arc_flag(rec, 0);
    EXPECT_EQ(dimension_arc_flag(rec), 0);
  }
  EXPECT_EQ(set_dimension_arc_flag(nullptr, 1), 0);
}

TEST_F(DimensionHelpers, TextsAreCutAt255) {
  const std::string long_text(300, 'x');
  add_dim_annotation(nullptr, block<DimAnnotationData>(0, long_text.c_str()), 7);
  std::string text = "old";
  ASSERT_EQ(get_dimension_text(dims()[0], text), 1);
  EXPECT_EQ(text, long_text.substr(0, 255));
  text = "kept";
  EXPECT_EQ(get_dimension_text(get_dimensioning_list(0), text), 0);
  EXPECT_EQ(text, "kept");
}

TEST_F(DimensionHelpers, BoxOfLabels) {
  float box[6] = {0, 0, 0, 1, 1, 1};
  EXPECT_EQ(extend_box_by_dimensions(nullptr, box), 0);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[3], 1);
  add_all();
  ASSERT_EQ(extend_box_by_dimensions(nullptr, box), 1);
  EXPECT_EQ(box[0], 0);    // unchanged below
  EXPECT_EQ(box[3], 500);  // the model information's point
  EXPECT_EQ(box[5], 502);
}

TEST_F(DimensionHelpers, TwoListsAnswerTheSecond) {
  int n = -1;
  EXPECT_EQ(count_dimensioning_lists(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dimensioning_present(), 0);
  get_dimensioning_list(1);
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(DIMENSIONING)));
  init_record(h.data(), NODE, DIMENSIONING);
  set_record_name(h.data(), "DIMENS2");
  model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + h.size());
  int32_t* second = lastinsert(nullptr, model_buffer, h.data());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(count_dimensioning_lists(&n), second);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(dimensioning_present(), 1);
}

TEST_F(DimensionHelpers, KeepSwitch) {
  add_dim_point(nullptr, block<DimPointData>(0), 7);
  keep_dimension(dims()[0]);
  std::size_t words = 1;
  EXPECT_EQ(kept_dimensions(&words), nullptr);
  EXPECT_EQ(words, 0U);
  EXPECT_EQ(set_keep_dimensions(1), 0);
  keep_dimension(dims()[0]);
  keep_dimension(dims()[0]);
  ASSERT_NE(kept_dimensions(&words), nullptr);
  EXPECT_EQ(words, 2U * static_cast<std::size_t>(rec_totlen(dims()[0])));
  EXPECT_EQ(set_keep_dimensions(0), 1);
  EXPECT_EQ(kept_dimensions(&words), nullptr);
}

}  // namespace

}  // namespace model_dimension_helpers_test
