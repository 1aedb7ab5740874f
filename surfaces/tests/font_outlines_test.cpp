#include "surfaces/font_outlines.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/text_outlines.h"

namespace surfaces_font_outlines_test {

constexpr int kSize = 100;

using P = std::array<float, 3>;

std::vector<std::array<P, 4>> segments_of(int32_t* list) {
  std::vector<std::array<P, 4>> out;
  for (const int32_t* s : rec_children(list)) {
    std::array<P, 4> seg{};
    const int32_t* d = s + rec_headlen(s);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) seg[i][k] = word_float(d[3 * i + k]);
    out.push_back(seg);
  }
  return out;
}

// FreeType's own view of one glyph at the size, read from its point arrays:
// the advance, the points in model units, which are on the curve, and the
// cubic control points.
struct Oracle {
  double advance = 0;
  std::vector<std::array<double, 2>> points;
  std::vector<char> tags;
  std::vector<int> contour_ends;
  std::string format;

  Oracle(const FontFile& f, char32_t c) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    if (FT_New_Face(lib, f.path.c_str(), f.index, &face) == 0 &&
        FT_Set_Char_Size(face, 0, kSize * 64, 72, 72) == 0 &&
        FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      format = FT_Get_Font_Format(face);
      const FT_Outline& o = face->glyph->outline;
      advance = face->glyph->advance.x / 64.0;
      for (int i = 0; i < o.n_points; ++i) {
        points.push_back({o.points[i].x / 64.0, o.points[i].y / 64.0});
        tags.push_back(static_cast<char>(FT_CURVE_TAG(o.tags[i])));
      }
      for (int i = 0; i < o.n_contours; ++i) contour_ends.push_back(o.contours[i]);
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }

  // Segments the outline has: per contour, one per on-curve point and one
  // per pair of neighbouring conic control points (the point implied between
  // them); a cubic segment has two control points and one end.
  int segment_count() const {
    int n = 0, start = 0;
    for (const int end : contour_ends) {
      const int count = end - start + 1;
      for (int i = 0; i < count; ++i) {
        const char t = tags[static_cast<std::size_t>(start + i)];
        const char next = tags[static_cast<std::size_t>(start + (i + 1) % count)];
        if (t == FT_CURVE_TAG_ON) ++n;
        if (t == FT_CURVE_TAG_CONIC && next == FT_CURVE_TAG_CONIC) ++n;
      }
      start = end + 1;
    }
    return n;
  }
};

bool found(const FontFile& f, const char* part) {
  return f.path.find(part) != std::string::npos;
}

class FontOutlines : public ::testing::Test {
 protected:
  void SetUp() override { text_outlines_reset(); }
  void TearDown() override { text_outlines_reset(); }
};

TEST_F(FontOutlines, DejaVuSansAandBWithTheSpaceOnlyAdvancing) {
  const FontFile font = find_font_file("DejaVu Sans");
  if (!found(font, "DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_EQ(collect_text_outlines(font, U"A B", kSize), 2);
  const std::vector<int32_t*> lists = rec_children(text_group());
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(text_char_at(0), U'A');
  EXPECT_EQ(text_char_at(1), U'B');

  const Oracle a(font, U'A'), space(font, U' '), b(font, U'B');
  ASSERT_EQ(a.format, "TrueType");
  ASSERT_TRUE(space.points.empty());
  const double pen[2] = {0.0, a.advance + space.advance};
  const Oracle* oracle[2] = {&a, &b};
  for (std::size_t g = 0; g < 2; ++g) {
    const std::vector<std::array<P, 4>> segs = segments_of(lists[g]);
    EXPECT_EQ(static_cast<int>(segs.size()), oracle[g]->segment_count()) << g;
    // Every on-curve point of the outline ends a segment, moved by the pen.
    for (std::size_t i = 0; i < oracle[g]->points.size(); ++i) {
      if (oracle[g]->tags[i] != FT_CURVE_TAG_ON) continue;
      const auto& p = oracle[g]->points[i];
      bool hit = false;
      for (const auto& s : segs)
        hit = hit || (std::fabs(s[3][0] - (p[0] + pen[g])) < 1e-4 && std::fabs(s[3][1] - p[1]) < 1e-4);
      EXPECT_TRUE(hit) << "glyph " << g << " point " << i;
    }
    // The contours close: each segment starts where one ends.
    for (const auto& s : segs) {
      EXPECT_EQ(s[0][2], 0.0f);
      bool joined = false;
      for (const auto& t : segs) joined = joined || t[3] == s[0];
      EXPECT_TRUE(joined);
    }
  }
}

TEST_F(FontOutlines, CffFontKeepsItsCubics) {
  const FontFile font = find_font_file("Nimbus Sans");
  if (!found(font, ".otf")) GTEST_SKIP() << "no CFF font of Nimbus Sans is installed";
  const Oracle o(font, U'O');
  ASSERT_EQ(o.format, "CFF");
  ASSERT_EQ(collect_text_outlines(font, U"O", kSize), 1);
  const std::vector<std::array<P, 4>> segs = segments_of(rec_children(text_group())[0]);
  ASSERT_EQ(static_cast<int>(segs.size()), o.segment_count());
  // Each cubic control point of the outline is a control point of a segment,
  // exactly as the font has it.
  int cubic_points = 0;
  for (std::size_t i = 0; i < o.points.size(); ++i) {
    if (o.tags[i] != FT_CURVE_TAG_CUBIC) continue;
    ++cubic_points;
    const P want{static_cast<float>(o.points[i][0]), static_cast<float>(o.points[i][1]), 0};
    bool hit = false;
    for (const auto& s : segs) hit = hit || s[1] == want || s[2] == want;
    EXPECT_TRUE(hit) << i;
  }
  EXPECT_GT(cubic_points, 0);
}

TEST_F(FontOutlines, FontBytesInMemoryGiveTheSameContours) {
  const FontFile font = find_font_file("DejaVu Sans");
  if (!found(font, "DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_EQ(collect_text_outlines(font, U"g\u00E9", kSize), 2);
  const std::vector<int32_t> from_file(text_group(), rec_end(text_group()));
  std::ifstream in(font.path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(collect_text_outlines(bytes.data(), bytes.size(), font.index, U"g\u00E9", kSize), 2);
  EXPECT_EQ(std::vector<int32_t>(text_group(), rec_end(text_group())), from_file);
}

TEST_F(FontOutlines, UnreadableFontsCollectNothing) {
  const uint8_t junk[] = {0, 1, 0, 0, 'j', 'u', 'n', 'k'};
  EXPECT_EQ(collect_text_outlines(junk, sizeof junk, 0, U"A", kSize), -1);
  EXPECT_EQ(collect_text_outlines(nullptr, 0, 0, U"A", kSize), -1);
  EXPECT_EQ(collect_text_outlines(FontFile{"/nonexistent/font.ttf", 0}, U"A", kSize), -1);
  EXPECT_EQ(text_group(), nullptr);
  const FontFile font = find_font_file("DejaVu Sans");
  if (found(font, "DejaVuSans.ttf")) {
    EXPECT_EQ(collect_text_outlines(font, U"A", 0), -1);
  }
}

}  // namespace surfaces_font_outlines_test
