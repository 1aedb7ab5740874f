// Texture frames of imported meshes and the preview's images: the frame's
// arrow, consecutive texture numbers, the stand-in checkerboard and the
// preview's thumbnail.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_files.h"
#include "texture/texture_space.h"

namespace texture_texture_frames_test {

using namespace texture_fixtures;

TEST(TextureFrames, NamedFramesPointAlongUAndNumberOnByOne) {
  Words mesh = surface(2, 2, POLYL3);
  set_record_word20(mesh.data(), 2);
  std::vector<int32_t*> recs = model_with({mesh, mesh});
  ASSERT_GT(texture_frame_attach_named(recs[0], model_buffer, "wood.png", 0, 1, 0, 1), 0);
  recs = child_records(find_parent_record(recs[0], model_buffer));
  ASSERT_EQ(recs.size(), 3u);
  int32_t* list = recs[1];
  ASSERT_EQ(rec_subtype(list), TEXTURE_SPACE);
  const std::vector<int32_t*> kids = rec_children(list);
  ASSERT_EQ(kids.size(), 2u);
  int32_t* area = kids[1];
  EXPECT_EQ(get_record_name(area), std::string("wood.png"));
  const float* p = reinterpret_cast<const float*>(rec_data(area));
  const float expect[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.2f},
                              {0.8f, 0.2f}, {0.6f, 0.3f}, {0.6f, 0.1f}, {0.8f, 0.2f}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(p[2 * i], expect[i][0], 1e-6) << i;
    EXPECT_NEAR(p[2 * i + 1], expect[i][1], 1e-6) << i;
  }
  const int32_t first_id = get_record_word35(list);
  int32_t* other = recs[2];
  ASSERT_GT(texture_frame_attach_named(other, model_buffer, "stone.png", 0, 1, 0, 1), 0);
  recs = child_records(find_parent_record(recs[0], model_buffer));
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(get_record_word35(recs[3]), first_id + 1);
}

TEST(TextureFrames, CheckerboardAndThumbnail) {
  TextureImage board;
  ASSERT_TRUE(dynamic_texture_make(&board));
  ASSERT_EQ(board.width, 128);
  ASSERT_EQ(board.rgba.size(), 128u * 128u * 4u);
  const auto grey = [&](int row, int col) { return board.rgba[(static_cast<std::size_t>(row) * 128 + col) * 4]; };
  EXPECT_EQ(grey(0, 0), 164);
  EXPECT_EQ(grey(15, 15), 164);
  EXPECT_EQ(grey(0, 16), 59);
  EXPECT_EQ(grey(16, 0), 59);
  EXPECT_EQ(grey(16, 16), 164);
  EXPECT_EQ(board.rgba[3], 255);
  EXPECT_EQ(board.file_name, "dynamic");
  TextureImage thumb;
  thumb.gl_texture = 7;
  ASSERT_TRUE(preview_texture_thumbnail(board, &thumb));
  EXPECT_EQ(thumb.width, 108);
  EXPECT_EQ(thumb.height, 108);
  EXPECT_EQ(thumb.rgba.size(), 108u * 108u * 4u);
  EXPECT_EQ(thumb.gl_texture, 0u);
  EXPECT_EQ(thumb.file_name, "dynamic");
  EXPECT_FALSE(preview_texture_thumbnail(TextureImage{}, &thumb));
}

}  // namespace texture_texture_frames_test
