#include "view/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "view/text_lists.h"

namespace view_pixel_format_test {

namespace {

constexpr uint32_t kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;

PixelFormatDesc fmt(uint32_t flags, int colour, int depth, int visual = 0) {
  PixelFormatDesc d;
  d.flags = flags;
  d.colour_bits = colour;
  d.depth_bits = depth;
  d.visual_id = visual;
  return d;
}

struct ScoreCase {
  const char* name;
  PixelFormatDesc d;
  bool for_bitmap;
  int score;
};

TEST(PixelFormat, ScoresByBuffersColourDepthAndAcceleration) {
  const ScoreCase cases[] = {
      {"double, 24/16, hardware", fmt(kWindowGl | PFD_DOUBLEBUFFER, 24, 16), false, 10 + 8 + 8 + 9},
      {"single buffer", fmt(kWindowGl, 24, 16), false, 8 + 8 + 9},
      {"double buffer for a bitmap", fmt(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, 24, 16),
       true, 8 + 8 + 9},
      {"32 colour bits", fmt(kWindowGl, 32, 16), false, 9 + 8 + 9},
      {"15 colour bits", fmt(kWindowGl, 15, 16), false, 7 + 8 + 9},
      {"8 colour bits", fmt(kWindowGl, 8, 16), false, 1 + 8 + 9},
      {"24 depth bits", fmt(kWindowGl, 24, 24), false, 8 + 7 + 9},
      {"32 depth bits", fmt(kWindowGl, 24, 32), false, 8 + 6 + 9},
      {"no depth", fmt(kWindowGl, 24, 0), false, 8 + 1 + 9},
      {"generic accelerated", fmt(kWindowGl | PFD_GENERIC_FORMAT | PFD_GENERIC_ACCELERATED, 24, 16),
       false, 8 + 8 + 10},
      {"software", fmt(kWindowGl | PFD_GENERIC_FORMAT, 24, 16), false, 8 + 8 + 0},
      {"accelerated flag alone", fmt(kWindowGl | PFD_GENERIC_ACCELERATED, 24, 16), false, 8 + 8 + 0},
      {"not for a window", fmt(PFD_SUPPORT_OPENGL, 24, 16), false, -1},
      {"no OpenGL", fmt(PFD_DRAW_TO_WINDOW, 24, 16), false, -1},
      {"window format asked for a bitmap", fmt(kWindowGl, 24, 16), true, -1},
  };
  for (const ScoreCase& c : cases) EXPECT_EQ(pixel_format_score(c.d, c.for_bitmap), c.score) << c.name;

  PixelFormatDesc index_colour = fmt(kWindowGl, 24, 16);
  index_colour.pixel_type = PFD_TYPE_COLORINDEX;
  EXPECT_EQ(pixel_format_score(index_colour, false), -1);
  PixelFormatDesc overlay = fmt(kWindowGl, 24, 16);
  overlay.layer = 1;
  EXPECT_EQ(pixel_format_score(overlay, false), -1);
}

struct ChoiceCase {
  const char* name;
  std::vector<PixelFormatDesc> offered;
  int index;
  int score;
};

TEST(PixelFormat, ChoosesTheBestIndex) {
  const uint32_t dbl = kWindowGl | PFD_DOUBLEBUFFER;
  const ChoiceCase cases[] = {
      {"nothing offered", {}, 0, -1},
      {"the one format, unusable", {fmt(PFD_SUPPORT_OPENGL, 8, 0, 7)}, 1, -1},
      {"the one format, usable", {fmt(dbl, 24, 24, 7)}, 1, 10 + 8 + 7 + 9},
      {"equal scores: lower index", {fmt(dbl, 24, 16, 1), fmt(dbl, 24, 16, 2)}, 1, 35},
      {"16 depth bits beat 24", {fmt(dbl, 24, 24, 1), fmt(dbl, 24, 16, 2)}, 2, 35},
      {"16 depth bits beat 32", {fmt(dbl, 24, 32, 1), fmt(dbl, 24, 16, 2), fmt(dbl, 24, 24, 3)}, 2, 35},
      {"hardware beats software",
       {fmt(dbl | PFD_GENERIC_FORMAT, 24, 16, 1), fmt(dbl, 24, 16, 2)}, 2, 35},
      {"none usable", {fmt(PFD_SUPPORT_OPENGL, 24, 16, 1), fmt(PFD_DRAW_TO_WINDOW, 24, 16, 2)}, 0, -1},
      {"unusable ones skipped", {fmt(PFD_SUPPORT_OPENGL, 32, 16, 1), fmt(kWindowGl, 8, 0, 2)}, 2, 1 + 1 + 9},
  };
  for (const ChoiceCase& c : cases) {
    PixelFormatDesc out;
    int score = 99;
    const int index = ChooseBestPixelFormat(c.offered, false, &out, &score);
    EXPECT_EQ(index, c.index) << c.name;
    EXPECT_EQ(score, c.score) << c.name;
    if (index > 0) {
      EXPECT_EQ(out.visual_id, c.offered[index - 1].visual_id) << c.name;
    }
  }
}

TEST(PixelFormat, SoftwareScoresNineOrTenBelowAccelerated) {
  const uint32_t dbl = kWindowGl | PFD_DOUBLEBUFFER;
  const int software = pixel_format_score(fmt(dbl | PFD_GENERIC_FORMAT, 24, 16), false);
  EXPECT_EQ(pixel_format_score(fmt(dbl, 24, 16), false) - software, 9);
  EXPECT_EQ(pixel_format_score(fmt(dbl | PFD_GENERIC_FORMAT | PFD_GENERIC_ACCELERATED, 24, 16), false) -
                software,
            10);
}

TEST(PixelFormat, WarningKindAfterTheFormatIsSet) {
  const uint32_t dbl = kWindowGl | PFD_DOUBLEBUFFER;
  EXPECT_EQ(pixel_format_warning_kind(fmt(dbl, 24, 16), 0), 0);
  EXPECT_EQ(pixel_format_warning_kind(fmt(dbl, 24, 16), 1), 1);
  EXPECT_EQ(pixel_format_warning_kind(fmt(dbl, 15, 16), 1), 2);
  EXPECT_EQ(pixel_format_warning_kind(fmt(dbl, 24, 8), 0), 2);
  EXPECT_EQ(pixel_format_warning_kind(fmt(kWindowGl, 24, 16), 0), 2);
  EXPECT_EQ(pixel_format_warning_kind(requested_pixel_format(), 0), 0);
}

TEST(PixelFormat, ReportNamesTheImplementationAndTheFormat) {
  PixelFormatDesc d = fmt(kWindowGl | PFD_DOUBLEBUFFER, 24, 16);
  d.red_bits = d.green_bits = d.blue_bits = 8;
  d.red_shift = 16;
  d.stencil_bits = 8;
  const std::string r = pixel_format_report(d, 5, "Mesa", "llvmpipe", "4.5");
  EXPECT_EQ(r.rfind("\r\nImplementation: Mesa; llvmpipe; 4.5\r\nIndex=5\r\nFlags:\r\n\tDoublebuffer=1"
                    "\tDrawToWindow=1\tDrawToBitmap=0\r\n\tSupportGDI=0\tSupportOpenGL=1",
                    0),
            0u)
      << r;
  EXPECT_NE(r.find("\r\nPixeltype: RGBA\r\nColor bit planes: 24\r\nColor plane info:  red bits=8 shift=16"),
            std::string::npos);
  EXPECT_NE(r.find("\r\nDepth buffer bits: 16\r\nStencil buffer bits: 8\r\nAux buffer bits: 0"
                   "\r\nOverlay planes: 0"),
            std::string::npos);
  d.pixel_type = 7;
  EXPECT_NE(pixel_format_report(d, 1, "", "", "").find("Pixeltype: ??"), std::string::npos);
}

TEST(PixelFormat, ErrorTextsByCode) {
  EXPECT_STREQ(gl_error_text(0), "No Error");
  EXPECT_STREQ(gl_error_text(1), "Unable to get a DC");
  EXPECT_STREQ(gl_error_text(8), "DescribePixelFormat failed");
  EXPECT_STREQ(gl_error_text(9), "No Error");
}

TEST(TextLists, Utf8BecomesLatin1) {
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"abc", "abc"},
      {"\xC3\xA4\xC3\xB6", std::string("\xE4\xF6")},       // a and o with dots
      {"\xC2\xB0" "C", std::string("\xB0" "C")},           // degree sign
      {"\xE2\x82\xAC", "?"},                                // euro sign: not Latin-1
      {"\xF0\x9F\x98\x80!", "?!"},                          // four-byte sequence
      {"\xC3", "?"},                                        // cut short
      {"\x80x", "?x"},                                      // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_latin1(c.in), c.out) << c.in;
}

}  // namespace

}  // namespace view_pixel_format_test
