#include "surfaces/text_outlines.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace surfaces_text_outlines_test {

using P = std::array<float, 3>;

// The four points of a segment record.
std::array<P, 4> points_of(const int32_t* seg) {
  std::array<P, 4> out{};
  const int32_t* d = seg + rec_headlen(seg);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = word_float(d[3 * i + k]);
  return out;
}

class TextOutlines : public ::testing::Test {
 protected:
  void SetUp() override { text_outlines_reset(); }
  void TearDown() override { text_outlines_reset(); }
};

TEST(FixedPoint, SixteenSixteenAndTwentySixSix) {
  struct Case {
    int32_t v;
    double want;
  };
  const Case fixed[] = {{98304, 1.5}, {-32768, -0.5}, {0, 0.0}, {65536, 1.0}, {-65536, -1.0},
                        {-98304, -1.5}, {1, 1.0 / 65536}};
  for (const Case& c : fixed) {
    EXPECT_DOUBLE_EQ(fixed_to_double(c.v), c.want) << c.v;
    EXPECT_FLOAT_EQ(fixed_to_float(c.v), static_cast<float>(c.want)) << c.v;
  }
  EXPECT_DOUBLE_EQ(pos26_6_to_double(96), 1.5);
  EXPECT_DOUBLE_EQ(pos26_6_to_double(-32), -0.5);
  EXPECT_DOUBLE_EQ(pos26_6_to_double(int64_t{1} << 40), 17179869184.0);
}

TEST(PointHelpers, GlyphPointMidpointLerp) {
  float p[3];
  glyph_point(p, 1.5, -2.0, 10.0f);
  EXPECT_EQ((P{p[0], p[1], p[2]}), (P{11.5f, -2.0f, 0.0f}));
  const float a[3] = {0, 0, 0}, b[3] = {2, 4, -6};
  midpoint3(p, a, b);
  EXPECT_EQ((P{p[0], p[1], p[2]}), (P{1, 2, -3}));
  lerp3(0.25f, p, a, b);
  EXPECT_EQ((P{p[0], p[1], p[2]}), (P{0.5f, 1, -1.5f}));
}

TEST_F(TextOutlines, SegmentsOfLinesQuadraticsAndCubics) {
  ASSERT_EQ(text_shell_begin(1), 1);
  ASSERT_NE(glyph_begin(), nullptr);
  ASSERT_EQ(contour_begin(), 1);
  const float a[3] = {0, 0, 0}, b[3] = {3, 0, 0}, c[3] = {3, 3, 0}, d[3] = {0, 3, 0};
  const float near_b[3] = {3.00005f, 0, 0};
  ASSERT_EQ(contour_add_line(a, b), 1);
  ASSERT_EQ(contour_add_line(b, near_b), 1);  // shorter than 0.0001: nothing
  ASSERT_EQ(contour_add_quadratic(b, c, d), 1);
  ASSERT_EQ(contour_add_quadratic(d, c, d), 1);  // ends meet: nothing
  ASSERT_EQ(contour_add_cubic(d, c, b, a), 1);
  ASSERT_EQ(contour_add_cubic(a, a, a, a), 1);  // a point: nothing
  ASSERT_EQ(glyph_commit(0, U'O'), 1);

  int32_t* text = text_group();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(get_record_name(text), "Text Shell");
  EXPECT_EQ(rec_subtype(text), GROUP);
  const std::vector<int32_t*> lists = rec_children(text);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(rec_subtype(lists[0]), TMPSET);
  EXPECT_EQ(get_record_word20(lists[0]), 31);
  const std::vector<int32_t*> segs = rec_children(lists[0]);
  ASSERT_EQ(segs.size(), 3u);
  for (const int32_t* s : segs) {
    EXPECT_EQ(rec_listtype(s), BEZ_CURV3);
    EXPECT_EQ(rec_subtype(s), PDATA);
    EXPECT_EQ(rec_datalen(s), 12);
  }
  EXPECT_EQ(points_of(segs[0]), (std::array<P, 4>{P{0, 0, 0}, P{0, 0, 0}, P{3, 0, 0}, P{3, 0, 0}}));
  const std::array<P, 4> q = points_of(segs[1]);
  // b + 2/3 (c - b) and d + 2/3 (c - d).
  EXPECT_NEAR(q[1][0], 3.0f, 1e-5f);
  EXPECT_NEAR(q[1][1], 2.0f, 1e-5f);
  EXPECT_NEAR(q[2][0], 2.0f, 1e-5f);
  EXPECT_NEAR(q[2][1], 3.0f, 1e-5f);
  EXPECT_EQ(q[3], (P{0, 3, 0}));
  EXPECT_EQ(points_of(segs[2]), (std::array<P, 4>{P{0, 3, 0}, P{3, 3, 0}, P{3, 0, 0}, P{0, 0, 0}}));
  EXPECT_EQ(text_char_at(0), U'O');
  EXPECT_EQ(text_char_at(1), U'\0');
  EXPECT_EQ(text_char_at(2), U'\0');
  EXPECT_EQ(text_char_at(-1), U'\0');
}

TEST_F(TextOutlines, RunWithoutOutlinesLeavesTheTextGroupEmpty) {
  ASSERT_EQ(text_shell_begin(1), 1);
  ASSERT_NE(glyph_begin(), nullptr);
  ASSERT_EQ(contour_begin(), 1);
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  ASSERT_EQ(contour_add_line(a, b), 1);
  ASSERT_EQ(glyph_commit(0, U'x'), 1);
  ASSERT_EQ(count_child_records(text_group()), 1);
  // The next run ("  ": no outlines) starts from an empty group.
  ASSERT_EQ(text_shell_begin(2), 1);
  EXPECT_EQ(count_child_records(text_group()), 0);
  EXPECT_EQ(rec_datalen(text_group()), 0);
  EXPECT_EQ(text_char_at(0), U'\0');
}

TEST_F(TextOutlines, ManyGlyphsGrowTheGroupsAndKeepEarlierContours) {
  constexpr int kGlyphs = 60, kSegments = 20;  // far beyond 10,000 words
  ASSERT_EQ(text_shell_begin(kGlyphs), 1);
  for (int g = 0; g < kGlyphs; ++g) {
    ASSERT_NE(glyph_begin(), nullptr);
    ASSERT_EQ(contour_begin(), 1);
    for (int s = 0; s < kSegments; ++s) {
      const float a[3] = {static_cast<float>(g), static_cast<float>(s), 0};
      const float b[3] = {static_cast<float>(g), static_cast<float>(s + 1), 0};
      ASSERT_EQ(contour_add_line(a, b), 1);
    }
    ASSERT_EQ(glyph_commit(g, static_cast<char32_t>(U'A' + g)), 1);
  }
  const std::vector<int32_t*> lists = rec_children(text_group());
  ASSERT_EQ(lists.size(), static_cast<std::size_t>(kGlyphs));
  EXPECT_GT(rec_totlen(text_group()), 10000);
  for (int g = 0; g < kGlyphs; ++g) {
    const std::vector<int32_t*> segs = rec_children(lists[static_cast<std::size_t>(g)]);
    ASSERT_EQ(segs.size(), static_cast<std::size_t>(kSegments));
    EXPECT_EQ(points_of(segs.back())[3], (P{static_cast<float>(g), kSegments, 0})) << g;
    EXPECT_EQ(text_char_at(g), static_cast<char32_t>(U'A' + g));
  }
}

TEST_F(TextOutlines, GlyphsWithSeveralContourListsCommitThemAll) {
  ASSERT_EQ(text_shell_begin(1), 1);
  ASSERT_NE(glyph_begin(), nullptr);
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(contour_begin(), 1);
    ASSERT_EQ(contour_add_line(a, b), 1);
  }
  ASSERT_EQ(glyph_commit(0, U'i'), 1);
  EXPECT_EQ(count_child_records(text_group()), 2);
}

TEST(Utf8, DecodeEncodeAndCut) {
  struct Case {
    std::string bytes;
    std::u32string chars;
  };
  const Case cases[] = {
      {"A B", U"A B"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong lead bytes
      {"\xE0\x80\xAF", U"\uFFFD"},             // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD"},             // surrogate
      {"\xE2\x82", U"\uFFFD"},                 // cut short
      {"\xE2\x82" "A", U"\uFFFDA"},            // broken by a plain byte
      {"\xF5\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_chars(c.bytes), c.chars) << c.bytes;
  for (const char32_t ch : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'})
    EXPECT_EQ(utf8_to_chars(utf8_from_char(ch)), std::u32string(1, ch));
  EXPECT_EQ(utf8_from_char(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_cut("a\xC3\xA9", 2), "a");
  EXPECT_EQ(utf8_cut("a\xC3\xA9", 3), "a\xC3\xA9");
  EXPECT_EQ(utf8_cut("\xF0\x9F\x98\x80", 3), "");
  EXPECT_EQ(utf8_cut("abc", 2), "ab");
}

}  // namespace surfaces_text_outlines_test
