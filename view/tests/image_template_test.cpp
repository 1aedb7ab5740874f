// The template rectangle's corners in each axis plane, and what the state
// answers without a picture.
#include "view/image_template.h"

#include <gtest/gtest.h>

namespace view_image_template_test {

namespace {

void set_box(float x0, float y0, float z0, float x1, float y1, float z1) {
  ImageTemplate& t = image_template();
  const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
  for (int k = 0; k < 3; ++k) {
    t.minimum[k] = lo[k];
    t.maximum[k] = hi[k];
  }
}

class ImageTemplateState : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_image_template();
    // A picture counts as loaded once the record holds one.
    ImageTemplate& t = image_template();
    t.image.width = t.image.height = 1;
    t.image.rgba = {1, 2, 3, 255};
    t.loaded = &t.image;
  }
  void TearDown() override { reset_image_template(); }
};

}  // namespace

TEST_F(ImageTemplateState, CornersGoRoundThePlaneOfEachDirection) {
  set_box(0, 0, 0, 10, 5, 0);
  const struct {
    int direction;
    float corners[12];
  } cases[] = {
      {2, {0, 0, 0, 0, 5, 0, 10, 5, 0, 10, 0, 0}},
      // Y normal: u = X, v = Z.
      {1, {0, 0, 0, 0, 0, 0, 10, 0, 0, 10, 0, 0}},
      // X normal: u = Y, v = Z.
      {0, {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 5, 0}},
      {3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    image_template().direction = c.direction;
    float got[12];
    for (float& g : got) g = -99;
    EXPECT_EQ(get_template_corners(got), 1) << c.direction;
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got[i], c.corners[i]) << c.direction << " at " << i;
  }
  set_box(1, 2, 3, 4, 5, 6);
  image_template().direction = 0;
  float got[12];
  get_template_corners(got);
  const float x_normal[12] = {0, 2, 3, 0, 2, 6, 0, 5, 6, 0, 5, 3};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got[i], x_normal[i]) << i;
}

TEST_F(ImageTemplateState, WithoutAPictureTheCornersAreZero) {
  set_box(0, 0, 0, 10, 5, 0);
  image_template().direction = 2;
  clear_template_image();
  float got[12];
  for (float& g : got) g = 7;
  EXPECT_EQ(get_template_corners(got), 0);
  for (float g : got) EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(get_template_image(), nullptr);
  EXPECT_EQ(template_image_width(), 0);
}

TEST_F(ImageTemplateState, AMissingFileLeavesThePictureEmpty) {
  EXPECT_EQ(load_template_image("/nonexistent-folder", "none.png"), 0);
  EXPECT_EQ(get_template_image(), nullptr);
  set_template_show(5);
  EXPECT_EQ(get_template_show(), 1);
}

}  // namespace view_image_template_test
