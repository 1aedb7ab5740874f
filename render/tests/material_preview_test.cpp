// The preview's picture size, its padded rows and the commands of its scene.
#include "render/material_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/materials.h"

namespace render_material_preview_test {

namespace {

bool has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

}  // namespace

TEST(MaterialPreviewScene, TheControlsSizeGivesThePictureAndItsPaddedRows) {
  int w = 0, h = 0;
  preview_size_for_control(130, 110, w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 108);
  EXPECT_EQ(preview_startup_commands(w, h, false).front(), "set size 128 108");
  EXPECT_EQ(preview_row_bytes(128), 384u);
  EXPECT_EQ(preview_row_bytes(101), 304u);
  EXPECT_TRUE(has(preview_startup_commands(w, h, true), "set classic true"));
}

TEST(MaterialPreviewScene, MaterialCommandsSwitchRefractionAndMirrorAboveAHundredth) {
  MaterialEntry m = default_material_entry();
  m.factor[kMatTransparency] = 0.005;
  m.factor[kMatMirroring] = 0.5;
  m.factor[kMatShininess] = 0.5;
  std::vector<std::string> lines = preview_material_commands(m, false);
  EXPECT_TRUE(has(lines, "ref 1 n"));
  EXPECT_TRUE(has(lines, "mir 1 y"));
  EXPECT_TRUE(has(lines, "sop 1 0.200000 0.800000 0.000000 64.000000 1.600000 0.005000 default"));
  m.factor[kMatTransparency] = 0.02;
  lines = preview_material_commands(m, true);
  EXPECT_TRUE(has(lines, "ref 1 y"));
  EXPECT_TRUE(has(lines, "sop 1 0.200000 0.800000 0.000000 100.000000 1.600000 0.020000 default"));
}

TEST(MaterialPreviewScene, TheFloorIsAChequeredBlockUnderTwoSpheres) {
  const std::vector<std::string> lines = preview_object_commands();
  for (const char* l : {"sph 0 0 0 1", "sph 0 0 0 0.9", "cma 1 1", "cma 2 1", "ref 2 n", "mir 3 n",
                        "sop 3 0.300000 0.500000 0.300000 0.500000 1.200000 0.800000 floor2", "blk 0 0 -2 3 3 2",
                        "che 2 3 8", "otx 3 1"})
    EXPECT_TRUE(has(lines, l)) << l;
  EXPECT_FALSE(has(lines, "ref 2 y"));
}

}  // namespace render_material_preview_test
