#include "drawing2d/sheet/drawing_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/geometry_font.h"
#include "drawing2d/tests/font_fixture.h"

namespace drawing2d_drawing_texts_test {

namespace {

namespace fs = std::filesystem;
using namespace font_fixture;

// Glyph A: one stroke to x = 20.7; B: one stroke from (1, 2); the blank and
// the newline empty; codes past 127 missing.
const Glyphs kGlyphs = {{'A', {{{0, 0}, {10, 21}, {20.7f, 0}}}},
                        {'B', {{{1, 2}, {5, 10}}}},
                        {'1', {{{3, 0}, {3, 21}}}}};

class DrawingTexts : public FileTest {
 protected:
  DrawingTexts() : FileTest("drawing_texts_test", {276, 313, 3301}) {}
  void SetUp() override {
    FileTest::SetUp();
    drawing2d_values_reset();
    const fs::path p = dir_ / "font";
    const std::vector<int32_t> font = make_font(kGlyphs);
    put_bytes(p, font.data(), font.size() * 4);
    ASSERT_EQ(load_geometry_font_file(p), 1);
  }
  void TearDown() override {
    drawing_texts_reset();
    geometry_font_reset();
    drawing2d_values_reset();
    FileTest::TearDown();
  }

  // The work list's children.
  static std::vector<int32_t*> records() { return rec_children(measure_scratch()); }

  static std::array<float, 2> point(const int32_t* rec, int n) {
    return {word_float(rec[rec_headlen(rec) + 2 * n]), word_float(rec[rec_headlen(rec) + 2 * n + 1])};
  }

  static void add(const char* text, float x = 0, float y = 0, float angle = 0, int fixed = 0) {
    const float anchor[2] = {x, y};
    add_drawing_text(anchor, angle, text, fixed);
  }
};

constexpr float kUnit = 0.0625f;  // one glyph unit at drawing scale 1

TEST_F(DrawingTexts, ATextIsItsTextRecordsAroundItsStrokes) {
  add("AB", 5, 7);
  const auto r = records();
  ASSERT_EQ(r.size(), 4u);
  for (const int k : {0, 3}) {
    EXPECT_EQ(rec_listtype(r[k]), TEXT2);
    EXPECT_EQ(rec_subtype(r[k]), TEXT);
    EXPECT_EQ(rec_headlen(r[k]), 26);
    EXPECT_EQ(rec_datalen(r[k]), 2);
    EXPECT_STREQ(get_record_name_field(r[k]), "AB");
    EXPECT_EQ(point(r[k], 0), (std::array<float, 2>{5, 7}));
  }
  EXPECT_EQ(rec_listtype(r[1]), POLYL2);
  EXPECT_EQ(rec_listtype(r[2]), POLYL2);
  // 'A' from the anchor, 'B' from A's largest x truncated: 20, not 20.7.
  EXPECT_EQ(point(r[1], 2), (std::array<float, 2>{5 + 20.7f * kUnit, 7}));
  EXPECT_EQ(point(r[2], 0), (std::array<float, 2>{5 + 21 * kUnit, 7 + 2 * kUnit}));
  EXPECT_TRUE(model_tree_is_valid(measure_scratch(), measure_scratch_capacity(), false));
}

TEST_F(DrawingTexts, TheCursorMovesByTheTable) {
  struct Case {
    const char* text;
    std::array<float, 2> b;  // first point of B's stroke, glyph units
  };
  const Case cases[] = {
      {"A\nB", {1, -42 + 2}},     // newline: back to x = 0, a line down
      {"A B", {20 + 12 + 1, 2}},  // the blank advances 12
      {"A\rB", {20 + 1, 2}},      // a glyph without points advances nothing
      {"A\xC8" "B", {20 + 1, 2}},   // no glyph for code 200: skipped
      {"\n\nB", {1, -84 + 2}},
  };
  for (const Case& c : cases) {
    reset_measure_scratch();
    add(c.text);
    const auto r = records();
    ASSERT_GE(r.size(), 3u) << c.text;
    const int32_t* b = r[r.size() - 2];
    EXPECT_EQ(point(b, 0), (std::array<float, 2>{c.b[0] * kUnit, c.b[1] * kUnit})) << c.text;
  }
  // A measure value's blank puts its first digit 12 units right of the anchor.
  reset_measure_scratch();
  add(" 1");
  EXPECT_EQ(point(records()[1], 0), (std::array<float, 2>{15 * kUnit, 0}));
}

TEST_F(DrawingTexts, SizesFollowTheDrawingScaleButNotForFixedTexts) {
  set_scale_type(0);
  set_scale_enlarge_index(0);
  compute_drawing_scale();
  ASSERT_EQ(get_drawing_scale(), 2.0);
  add("1");
  EXPECT_EQ(point(records()[1], 1), (std::array<float, 2>{3 * 0.03125f, 21 * 0.03125f}));
  reset_measure_scratch();
  add("1", 0, 0, 0, 1);
  EXPECT_EQ(point(records()[1], 1), (std::array<float, 2>{3 * 0.027777778f, 21 * 0.027777778f}));
}

TEST_F(DrawingTexts, TheAngleTurnsTheTextAboutItsAnchor) {
  add("1", 10, 20, 90);
  const auto p = point(records()[1], 1);
  EXPECT_NEAR(p[0], 10 - 21 * kUnit, 1e-5);
  EXPECT_NEAR(p[1], 20 + 3 * kUnit, 1e-5);
}

TEST_F(DrawingTexts, NullEmptyAndFontlessTexts) {
  reset_measure_scratch();
  add_drawing_text(std::array<float, 2>{1, 1}.data(), 0, nullptr, 0);
  EXPECT_TRUE(records().empty());
  add("");
  EXPECT_EQ(records().size(), 2u);
  geometry_font_reset();
  reset_measure_scratch();
  add("AB");
  const auto r = records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(get_record_name_field(r[1]), "AB");
}

TEST_F(DrawingTexts, LongTextsKeepUpTo255CharactersInALongerHeader) {
  struct Case {
    std::size_t length;
    int32_t headlen;
    std::size_t kept;
  };
  const Case cases[] = {{79, 26, 79}, {80, 27, 80}, {200, 57, 200}, {255, 70, 255}, {300, 70, 255}};
  for (const Case& c : cases) {
    reset_measure_scratch();
    const std::string text(c.length, 'B');
    add(text.c_str(), 3, 4);
    const auto r = records();
    ASSERT_EQ(r.size(), c.length + 2) << c.length;
    for (const int32_t* t : {r.front(), r.back()}) {
      EXPECT_EQ(rec_headlen(t), c.headlen) << c.length;
      const char* s = reinterpret_cast<const char*>(t + 6);
      EXPECT_EQ(strnlen(s, 4 * static_cast<std::size_t>(c.headlen - 6)), c.kept) << c.length;
      EXPECT_EQ(point(t, 0), (std::array<float, 2>{3, 4})) << c.length;
    }
  }
}

TEST_F(DrawingTexts, TheWorkListGrowsAndKeepsItsRecords) {
  EXPECT_EQ(measure_scratch(), nullptr);
  reset_measure_scratch();
  EXPECT_EQ(measure_scratch_capacity(), 1000u);
  for (int k = 0; k < 200; ++k) add("AB1", static_cast<float>(k));
  EXPECT_EQ(records().size(), 200u * 5);
  EXPECT_LT(static_cast<std::size_t>(rec_totlen(measure_scratch())), measure_scratch_capacity());
  EXPECT_TRUE(model_tree_is_valid(measure_scratch(), measure_scratch_capacity(), false));
  EXPECT_EQ(point(records()[5 * 199], 0), (std::array<float, 2>{199, 0}));
  // Never smaller than the list.
  const auto used = static_cast<std::size_t>(rec_totlen(measure_scratch()));
  grow_measure_scratch(10);
  EXPECT_EQ(measure_scratch_capacity(), used);
  EXPECT_EQ(records().size(), 200u * 5);
  free_measure_scratch();
  EXPECT_EQ(measure_scratch(), nullptr);
  grow_measure_scratch(500);
  EXPECT_EQ(measure_scratch_capacity(), 500u);
  EXPECT_TRUE(records().empty());
}

TEST_F(DrawingTexts, MovingAnAnnotationLeavesOneTextGroup) {
  start_annotation("AB");
  EXPECT_STREQ(annotation_text(), "AB");
  for (int k = 0; k < 100; ++k) {
    const float p[2] = {static_cast<float>(k), static_cast<float>(-k)};
    move_annotation_to(p);
  }
  auto r = records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(point(r[0], 0), (std::array<float, 2>{99, -99}));
  EXPECT_EQ(point(r[3], 0), (std::array<float, 2>{99, -99}));

  const float at[2] = {7, 8};
  place_annotation_at(at);
  EXPECT_EQ(annotation_text(), nullptr);
  r = records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(point(r[0], 0), (std::array<float, 2>{7, 8}));
  // Without a pending text a move only takes the text away.
  move_annotation_to(at);
  EXPECT_TRUE(records().empty());
  move_annotation_to(at);
  EXPECT_TRUE(records().empty());
}

TEST_F(DrawingTexts, AnAnnotationMoveWithoutAWorkListDoesNothing) {
  const float p[2] = {1, 1};
  move_annotation_to(p);
  EXPECT_EQ(measure_scratch(), nullptr);
  start_annotation(nullptr);
  EXPECT_EQ(annotation_text(), nullptr);
  EXPECT_TRUE(records().empty());
}

}  // namespace

}  // namespace drawing2d_drawing_texts_test
