#include "drawing2d/sheet/geometry_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "drawing2d/tests/font_fixture.h"

namespace drawing2d_geometry_font_test {

namespace {

namespace fs = std::filesystem;
using namespace font_fixture;

class GeometryFont : public FileTest {
 protected:
  GeometryFont() : FileTest("geometry_font_test", {276, 313, 3301}) {}
  void TearDown() override {
    geometry_font_reset();
    set_system_dir(nullptr);
    FileTest::TearDown();
  }

  fs::path write(const std::string& name, const std::vector<int32_t>& image) {
    const fs::path p = dir_ / name;
    put_bytes(p, image.data(), image.size() * 4);
    return p;
  }
  // write, and with RV_FUZZ_SEEDS set the file goes to the font loader's
  // seeds too.
  fs::path write_seed(const std::string& name, const std::vector<int32_t>& image) {
    if (const char* seeds = std::getenv("RV_FUZZ_SEEDS"))
      put_bytes(fs::path(seeds) / name, image.data(), image.size() * 4);
    return write(name, image);
  }

  static std::vector<int32_t> loaded() {
    const int32_t* f = geometry_font();
    return f ? std::vector<int32_t>(f, f + rec_totlen(f)) : std::vector<int32_t>{};
  }
};

// The 2D box of a glyph, as texts take it; false for a glyph without points.
bool glyph_box(const int32_t* glyph, float box[4]) {
  std::vector<int32_t> g2(static_cast<std::size_t>(rec_totlen(glyph)), 0);
  convert_record_3d_to_2d(glyph, g2.data());
  return get_record_bbox2d(g2.data(), box);
}

#ifdef RV_FONT_FILE
TEST_F(GeometryFont, TheBuiltFontHoldsEveryCodeWithCapitalsOn21Units) {
  ASSERT_EQ(load_geometry_font_file(RV_FONT_FILE), 1);
  EXPECT_EQ(font_glyph_base(), 0);
  ASSERT_NE(find_glyph(0), nullptr);
  EXPECT_STREQ(get_record_name(find_glyph(0)), "null");
  EXPECT_NE(find_glyph(255), nullptr);
  EXPECT_EQ(find_glyph(256), nullptr);
  EXPECT_EQ(find_glyph(-1), nullptr);

  float box[4];
  for (const char c : std::string("AHEZ")) {
    ASSERT_TRUE(glyph_box(find_glyph(c), box)) << c;
    EXPECT_FLOAT_EQ(box[1], 0.0f) << c;
    EXPECT_FLOAT_EQ(box[3], 21.0f) << c;
    EXPECT_GT(box[0], 0.0f) << c;
  }
  ASSERT_TRUE(glyph_box(find_glyph('g'), box));
  EXPECT_LT(box[1], 0.0f);
  // Digits keep one width, so that numbers line up.
  for (char c = '0'; c <= '9'; ++c) {
    ASSERT_TRUE(glyph_box(find_glyph(c), box)) << c;
    EXPECT_EQ(static_cast<int>(box[2]), 20) << c;
  }
  // The degree sign sits at the capitals' top, the diameter sign is wider
  // than the O it crosses.
  ASSERT_TRUE(glyph_box(find_glyph(176), box));
  EXPECT_FLOAT_EQ(box[3], 21.0f);
  EXPECT_GT(box[1], 10.0f);
  float o[4];
  ASSERT_TRUE(glyph_box(find_glyph('O'), o));
  ASSERT_TRUE(glyph_box(find_glyph(216), box));
  EXPECT_LT(box[0], o[0]);
  EXPECT_GT(box[2], o[2]);
  EXPECT_LT(box[1], o[1]);
  EXPECT_GT(box[3], o[3]);
  // Codes the font does not draw are empty glyphs.
  for (const int c : {1, 10, 13, 32, 127, 175, 177, 215, 217, 255}) {
    ASSERT_NE(find_glyph(c), nullptr) << c;
    EXPECT_FALSE(glyph_box(find_glyph(c), box)) << c;
  }
  EXPECT_TRUE(g_boxes.empty());
}
#endif

TEST_F(GeometryFont, RecordsBeforeNullAreSkipped) {
  const fs::path p = write_seed("font-3-before-null", make_font({{'A', {{{0, 0}, {20, 21}}}}}, 128, 3));
  ASSERT_EQ(load_geometry_font_file(p), 1);
  EXPECT_EQ(font_glyph_base(), 3);
  auto* root = const_cast<int32_t*>(geometry_font());
  EXPECT_EQ(find_glyph('A'), get_nth_child(root, 69));
  EXPECT_STREQ(get_record_name(find_glyph(0)), "null");
  EXPECT_EQ(find_glyph(127), get_nth_child(root, 131));
  EXPECT_EQ(find_glyph(128), nullptr);
}

TEST_F(GeometryFont, AFontWithoutNullHasNoGlyph) {
  std::vector<int32_t> root = header(NODE, ROOT);
  for (int k = 0; k < 5; ++k) append(root, glyph_record({}, "c"));
  ASSERT_EQ(load_geometry_font_file(write_seed("font-no-null", root)), 1);
  EXPECT_EQ(font_glyph_base(), 5);
  for (const int c : {0, 1, 4, 65}) EXPECT_EQ(find_glyph(c), nullptr) << c;
}

TEST_F(GeometryFont, AFileOfTheOtherByteOrderReadsTheSame) {
  // Codes 0 to 3 only: past them there is no glyph.
  const std::vector<int32_t> font =
      make_font({{1, {{{0, 0}, {10, 21}, {20, 0}}}}, {3, {{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}}}}, 4, 2);
  ASSERT_EQ(load_geometry_font_file(write_seed("font", font)), 1);
  const std::vector<int32_t> native = loaded();
  EXPECT_EQ(native, font);
  geometry_font_reset();
  ASSERT_EQ(load_geometry_font_file(write_seed("font-swapped", swapped(font))), 1);
  EXPECT_EQ(loaded(), native);
  EXPECT_EQ(font_glyph_base(), 2);
  EXPECT_STREQ(get_record_name(find_glyph(0)), "null");
  EXPECT_NE(find_glyph(3), nullptr);
  EXPECT_EQ(find_glyph(4), nullptr);
  EXPECT_TRUE(g_boxes.empty());
}

// A glyph of the font below, as a word offset from the font's start.
std::size_t glyph_at(const std::vector<int32_t>& font, int code) {
  std::vector<int32_t> copy = font;
  return static_cast<std::size_t>(get_nth_child(copy.data(), code + 1) - copy.data());
}

TEST_F(GeometryFont, ABadFileGivesTheFileMessageAndChangesNothing) {
  const std::vector<int32_t> good = make_font({{'A', {{{0, 0}, {20, 21}}}}, {'B', {{{1, 1}, {2, 2}}}}});
  // Words of the first stroke of 'A': its header starts here.
  const std::size_t a_set = glyph_at(good, 'A') + static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  const std::size_t a_stroke = a_set + static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3));
  const std::size_t a_data = a_stroke + static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  struct Case {
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
  };
  const auto as_bytes = [](const std::vector<int32_t>& w) {
    const auto* b = reinterpret_cast<const unsigned char*>(w.data());
    return std::vector<unsigned char>(b, b + w.size() * 4);
  };
  const auto edited = [&](std::function<void(std::vector<int32_t>&)> edit) {
    return [=] {
      std::vector<int32_t> w = good;
      edit(w);
      return as_bytes(w);
    };
  };
  const Case cases[] = {
      {"empty", [] { return std::vector<unsigned char>{}; }},
      {"three bytes", [] { return std::vector<unsigned char>{1, 2, 3}; }},
      {"odd length", [&] {
         auto b = as_bytes(good);
         b.push_back(0);
         return b;
       }},
      {"truncated", [&] {
         auto b = as_bytes(good);
         b.resize(b.size() - 4);
         return b;
       }},
      {"root longer than the file", edited([](auto& w) { w[W_DATALEN] += 1; })},
      {"cut child", edited([&](auto& w) { w[a_set + W_DATALEN] -= 1; })},
      {"not a root", edited([](auto& w) { w[W_SUBTYPE] = GROUP; })},
      {"NaN coordinate", edited([&](auto& w) { w[a_data] = float_word(std::nanf("")); })},
      {"infinite coordinate", edited([&](auto& w) {
         w[a_data + 1] = float_word(std::numeric_limits<float>::infinity());
       })},
      {"huge coordinate", edited([&](auto& w) { w[a_data] = float_word(3e9f); })},
      {"2D stroke", edited([&](auto& w) { w[a_stroke + W_LISTTYPE] = POLYL2; })},
      {"text as a stroke", edited([&](auto& w) { w[a_stroke + W_SUBTYPE] = TEXT; })},
      {"stroke of 4 words", edited([&](auto& w) {
         w[a_stroke + W_DATALEN] = 4;
         w[a_set + W_DATALEN] -= 2;
         w[glyph_at(good, 'A') + W_DATALEN] -= 2;
         w[W_DATALEN] -= 2;
         w.erase(w.begin() + static_cast<std::ptrdiff_t>(a_data + 4),
                 w.begin() + static_cast<std::ptrdiff_t>(a_data + 6));
       })},
      {"stroke set that is a stroke", edited([&](auto& w) { w[a_set + W_LISTTYPE] = POLYL3; })},
  };
  ASSERT_EQ(load_geometry_font_file(write("font", good)), 1);
  const std::vector<int32_t> before = loaded();
  for (const Case& c : cases) {
    g_boxes.clear();
    const fs::path p = dir_ / "bad";
    const std::vector<unsigned char> b = c.bytes();
    put_bytes(p, b);
    EXPECT_EQ(load_geometry_font_file(p), 0) << c.name;
    EXPECT_EQ(g_boxes, std::vector<std::string>{"M3301"}) << c.name;
    EXPECT_EQ(loaded(), before) << c.name;
    EXPECT_EQ(font_glyph_base(), 0) << c.name;
  }
}

TEST_F(GeometryFont, TheProgramFolderWithoutAFontIsQuiet) {
  ASSERT_EQ(load_geometry_font_file(write("font", make_font({{'A', {{{0, 0}, {20, 21}}}}}))), 1);
  const std::vector<int32_t> before = loaded();
  set_system_dir(dir_.c_str());
  EXPECT_EQ(geometry_font_path(), dir_ / "ZOrarozuzi");
  EXPECT_EQ(load_geometry_font(), 1);
  EXPECT_EQ(load_geometry_font_file(dir_ / "missing"), 0);
  EXPECT_EQ(loaded(), before);
  EXPECT_TRUE(g_boxes.empty());

  // A bad font there: the message, and still 1.
  put_bytes(dir_ / "ZOrarozuzi", "bad!", 4);
  EXPECT_EQ(load_geometry_font(), 1);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M3301"});
  EXPECT_EQ(loaded(), before);

  // A font there replaces the loaded one.
  const std::vector<int32_t> other = make_font({{'B', {{{1, 1}, {2, 2}}}}}, 70);
  fs::copy_file(write("other", other), dir_ / "ZOrarozuzi", fs::copy_options::overwrite_existing);
  EXPECT_EQ(load_geometry_font(), 1);
  EXPECT_EQ(loaded(), other);
}

}  // namespace

}  // namespace drawing2d_geometry_font_test
