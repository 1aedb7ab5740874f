// The painted forms: equal sides for a circle drag, the arrow's outline and
// image, the transparent background of any colour, and form image files
// made exclusively under the next free number.
#include "texture/texture_forms.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "texture/image_files.h"
#include "texture/marker_values.h"
#include "texture/texture_cache.h"

namespace texture_texture_forms_test {

namespace fs = std::filesystem;

class TextureForms : public ::testing::Test {
 protected:
  void SetUp() override {
    texture_form_state() = TextureFormState{};
    marker_values_reset();
    dir_ = fs::temp_directory_path() / ("texture_forms_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    texture_cache_set_dir({});
    fs::remove_all(dir_);
    texture_form_state() = TextureFormState{};
    marker_values_reset();
  }
  fs::path dir_;
};

TEST_F(TextureForms, ACircleDragKeepsEqualSidesWhicheverWayTheCursorMoves) {
  const int start[2] = {100, 100};
  const int cursors[][2] = {{130, 110}, {90, 160}, {40, 95}, {100, 70}, {100, 100}};
  for (const auto& c : cursors) {
    int end[2];
    form_drag_end(kFormCircle, start, c, end);
    EXPECT_EQ(std::abs(end[0] - start[0]), std::abs(end[1] - start[1])) << c[0] << "," << c[1];
    // Each axis keeps the cursor's side of the start.
    for (int k = 0; k < 2; ++k) {
      if (c[k] != start[k]) {
        EXPECT_EQ(end[k] > start[k], c[k] > start[k]);
      }
    }
  }
  int end[2];
  form_drag_end(kFormArrow, start, cursors[0], end);
  EXPECT_EQ(end[0], 130);
  EXPECT_EQ(end[1], 110);
}

TEST_F(TextureForms, AnArrowHasItsShaftAndHeadAndNoneWhenItsPointsCoincide) {
  set_arrow_line_width(6);
  set_arrowhead_length(20);
  int p[7][2];
  ASSERT_TRUE(arrow_polygon(10, 50, 110, 50, p));
  const int want[7][2] = {{10, 47}, {10, 53}, {90, 53}, {90, 56}, {110, 50}, {90, 44}, {90, 47}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p[i][0], want[i][0]) << i;
    EXPECT_EQ(p[i][1], want[i][1]) << i;
  }
  int untouched[7][2] = {};
  EXPECT_FALSE(arrow_polygon(30, 30, 30, 30, untouched));
  EXPECT_EQ(untouched[0][0], 0);
  texture_form_state().kind = kFormArrow;
  FormImageLayout l;
  const int a[2] = {30, 30};
  EXPECT_FALSE(form_image_layout(texture_form_state(), a, a, &l));
}

TEST_F(TextureForms, TheImageHoldsTheWholeFormWithItsPointsInside) {
  TextureFormState& f = texture_form_state();
  f.kind = kFormArrow;
  const int a[2] = {110, 50}, b[2] = {10, 50};
  FormImageLayout l;
  ASSERT_TRUE(form_image_layout(f, a, b, &l));
  EXPECT_EQ(l.width, 101);
  EXPECT_EQ(l.height, 13);  // the head's 56 - 44, plus one
  EXPECT_EQ(l.first[0], 100);
  EXPECT_EQ(l.second[0], 0);
  EXPECT_EQ(l.first[1], 6);
  f.kind = kFormCircle;
  set_circle_line_width(4);
  f.box[0] = 20, f.box[1] = 30, f.box[2] = 60, f.box[3] = 70;
  const int c0[2] = {60, 30}, c1[2] = {20, 70};
  ASSERT_TRUE(form_image_layout(f, c0, c1, &l));
  EXPECT_EQ(l.width, 48);
  EXPECT_EQ(l.height, 48);
  EXPECT_EQ(l.first[0], 48);
  EXPECT_EQ(l.second[0], 0);
  EXPECT_EQ(l.first[1], 0);
  EXPECT_EQ(l.second[1], 48);
  f.kind = kFormNone;
  EXPECT_FALSE(form_image_layout(f, c0, c1, &l));
}

TEST_F(TextureForms, TheBackgroundIsTransparentForEveryForegroundAlsoBlack) {
  const uint8_t colours[][3] = {{0, 0, 0}, {255, 0, 0}, {1, 1, 1}, {0, 200, 7}};
  for (const auto& fg : colours) {
    uint8_t key[3];
    form_key_colour(fg, key);
    EXPECT_FALSE(key[0] == fg[0] && key[1] == fg[1] && key[2] == fg[2]);
    const uint8_t px[6] = {key[0], key[1], key[2], fg[0], fg[1], fg[2]};
    const std::vector<uint8_t> rgba = form_pixels_with_alpha(px, 2, 1, key);
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[7], 255);
    EXPECT_EQ(rgba[4], fg[0]);
  }
  const uint8_t black[3] = {0, 0, 0};
  uint8_t key[3];
  form_key_colour(black, key);
  EXPECT_EQ(key[0], 1);
  EXPECT_EQ(key[2], 1);
}

TEST_F(TextureForms, AFormFileTakesTheNextNumberWhenItsNameIsTaken) {
  { std::ofstream(dir_ / "tx7.png") << "someone else's"; }
  fs::create_symlink(dir_ / "nowhere", dir_ / "tx8.png");
  const fs::path p = create_form_image_file(dir_, 7);
  EXPECT_EQ(p.filename(), "tx9.png");
  std::ifstream in(dir_ / "tx7.png");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "someone else's");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(TextureForms, AFormImageGoesIntoTheCacheWithItsAlpha) {
  texture_cache_set_dir(dir_);
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 9, 9, 9, 0};
  const fs::path p = write_form_image(rgba, 2, 1, {});
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.parent_path(), dir_);
  EXPECT_EQ(p.filename().string().rfind("tx", 0), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(read_image_bytes(p, &bytes));
  ImagePixels img;
  ASSERT_TRUE(decode_png(bytes, &img));
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.channels, 4);
  EXPECT_EQ(img.pixels[3], 255);
  EXPECT_EQ(img.pixels[7], 0);
  EXPECT_TRUE(write_form_image(rgba, 0, 1, {}).empty());
}

}  // namespace texture_texture_forms_test
