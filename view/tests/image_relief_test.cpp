// The image relief: triangle counts, vertex order and heights, the size
// limit, its insert into the model, and the background slots' load, backup
// and restore.
#include "view/image_relief.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "core/record_types.h"
#include "core/shell.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "view/background_slots.h"
#include "view/view_hooks.h"

namespace view_image_relief_test {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> picture(int w, int h, uint8_t grey) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {grey, grey, grey, 255});
  return px;
}

// The triangles of a relief record: nine floats each.
std::vector<std::vector<float>> faces(const std::vector<int32_t>& rec) {
  std::vector<std::vector<float>> out;
  rec_for_each_child(rec.data(), [&](const int32_t* f) {
    EXPECT_EQ(rec_listtype(f), POLYG3);
    EXPECT_EQ(rec_subtype(f), FACE);
    std::vector<float> v;
    for (int k = 0; k < 9; ++k) v.push_back(std::bit_cast<float>(f[rec_headlen(f) + k]));
    out.push_back(v);
    return true;
  });
  return out;
}

TEST(ImageRelief, TriangleCounts) {
  const struct {
    int w, h;
    std::size_t triangles;
  } cases[] = {{2, 2, 2}, {1, 5, 0}, {5, 1, 0}, {4, 3, 12}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> px = picture(c.w, c.h, 128);
    const std::vector<int32_t> rec = build_relief_record(px.data(), c.w, c.h);
    EXPECT_EQ(relief_triangle_count(c.w, c.h), int64_t(c.triangles));
    if (c.triangles == 0) {
      EXPECT_TRUE(rec.empty());
      continue;
    }
    EXPECT_EQ(rec_listtype(rec.data()), NODE);
    EXPECT_EQ(rec_subtype(rec.data()), POLYHD);
    EXPECT_EQ(faces(rec).size(), c.triangles) << c.w << "x" << c.h;
  }
}

TEST(ImageRelief, VerticesAreColumnRowAndBrightnessHeight) {
  // 4 x 3, bottom row first; every pixel its own colour.
  const int w = 4, h = 3;
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i)
    px.insert(px.end(), {uint8_t(20 * i), uint8_t(255 - 13 * i), uint8_t(7 * i), 255});
  const auto z = [&](int row, int column) {
    const uint8_t* p = &px[std::size_t(row * w + column) * 4];
    const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    return 0.003 * w * h * (1 - l / 255.9);
  };
  const auto f = faces(build_relief_record(px.data(), w, h));
  ASSERT_EQ(f.size(), 12u);
  for (int i = 0; i + 1 < h; ++i)
    for (int j = 0; j + 1 < w; ++j) {
      const auto& a = f[std::size_t((i * (w - 1) + j) * 2)];
      const auto& b = f[std::size_t((i * (w - 1) + j) * 2 + 1)];
      const double want_a[9] = {double(j), double(i), z(i, j), j + 1.0, double(i), z(i, j + 1),
                                double(j), i + 1.0, z(i + 1, j)};
      const double want_b[9] = {double(j), i + 1.0, z(i + 1, j), j + 1.0, double(i), z(i, j + 1),
                                j + 1.0, i + 1.0, z(i + 1, j + 1)};
      for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(a[std::size_t(k)], want_a[k], 1e-4) << i << "," << j << " " << k;
        EXPECT_NEAR(b[std::size_t(k)], want_b[k], 1e-4) << i << "," << j << " " << k;
      }
    }
}

TEST(ImageRelief, BlackIsHighAndWhiteJustAboveZero) {
  const int w = 5, h = 4;
  for (const uint8_t grey : {uint8_t(0), uint8_t(255)}) {
    const std::vector<uint8_t> px = picture(w, h, grey);
    const double want = grey ? w * 0.003 * h * (1 - 255 / 255.9) : w * 0.003 * h;
    for (const auto& t : faces(build_relief_record(px.data(), w, h)))
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[std::size_t(3 * c + 2)], want, 1e-6);
  }
}

class ReliefModel : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    std::string tmpl = "/tmp/image_relief_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    texture_cache_set_dir(dir_ / "cache");
    view_hooks().add_primitive_to_model = [](int32_t*) { ++added_; };
    added_ = 0;
  }
  void TearDown() override {
    view_hooks().add_primitive_to_model = nullptr;
    free_relief_image();
    free_texture_images_except_sets(0);
    texture_cache_set_dir({});
    fs::remove_all(dir_);
    ModelTreeTest::TearDown();
  }
  void png(const std::string& name, int w, int h, uint8_t grey) {
    const std::vector<uint8_t> px = picture(w, h, grey);
    ASSERT_EQ(write_png_file(px.data(), w, h, 4, dir_ / name), 1);
  }
  // An uncompressed 24-bit BMP of one grey (quick to write at any size).
  void bmp(const std::string& name, int w, int h, uint8_t grey) {
    const uint32_t row = (uint32_t(w) * 3 + 3) / 4 * 4;
    std::string f(54, '\0');
    const auto put = [&](std::size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) f[at + std::size_t(i)] = char((v >> (8 * i)) & 0xff);
    };
    f[0] = 'B', f[1] = 'M';
    put(2, 54 + row * uint32_t(h), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, row * uint32_t(h), 4);
    f.append(std::size_t(row) * std::size_t(h), char(grey));
    std::ofstream(dir_ / name, std::ios::binary) << f;
  }
  static inline int added_ = 0;
  fs::path dir_;
};

TEST_F(ReliefModel, LoadedPictureBecomesAGroupOfTriangles) {
  EXPECT_EQ(relief_from_loaded_image(), 0);
  png("p.png", 4, 3, 100);
  ASSERT_EQ(load_relief_image(dir_, "p.png"), 1);
  int w = 0, h = 0, kind = 0;
  ASSERT_EQ(relief_image_info(&w, &h, &kind), 1);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  std::string folder, name;
  ASSERT_EQ(relief_image_name(&folder, &name), 1);
  EXPECT_EQ(name, "p.png");
  EXPECT_EQ(relief_thumbnail()->width, kReliefThumbWidth);
  EXPECT_EQ(relief_thumbnail()->loaded, 1);
  current_node = nullptr;
  ASSERT_EQ(relief_from_loaded_image(), 1);
  EXPECT_EQ(added_, 1);
  const auto groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_STREQ(get_record_name(groups[0]), "Triangles");
  const auto meshes = children(groups[0]);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(rec_subtype(meshes[0]), POLYHD);
  EXPECT_EQ(children(meshes[0]).size(), 12u);
}

TEST_F(ReliefModel, HugePictureIsRefusedAndTheModelStaysAsItWas) {
  EXPECT_FALSE(relief_size_allowed(5000, 5000));
  EXPECT_FALSE(relief_size_allowed(4000, 3000));
  EXPECT_TRUE(relief_size_allowed(700, 700));
  bmp("big.bmp", 5000, 5000, 30);
  ASSERT_EQ(load_relief_image(dir_, "big.bmp"), 1);
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  std::vector<std::string> warnings;
  ShellServices s = shell_services_headless();
  static std::vector<std::string>* seen;
  seen = &warnings;
  s.msg_box_warn = [](const char* text) {
    seen->emplace_back(text);
    return 1;
  };
  shell_services_install(s);
  EXPECT_EQ(relief_from_loaded_image(), 0);
  shell_services_reset();
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
  EXPECT_EQ(added_, 0);
}

TEST_F(ReliefModel, BackgroundKeptOnASecondLoadAndRestoredAfterANewPick) {
  ASSERT_EQ(create_background_slots(), 1);
  png("a.png", 8, 8, 40);
  png("b.png", 16, 16, 220);
  EXPECT_EQ(texture_image_present(), 0);
  EXPECT_EQ(load_background_image({}, "a.png"), 0);
  ASSERT_EQ(load_background_image(dir_, "a.png"), 1);
  ASSERT_EQ(load_background_image(dir_, "b.png"), 1);  // kept
  int w = 0, h = 0;
  ASSERT_EQ(background_image_size(&w, &h), 1);
  EXPECT_EQ(background_slot(0)->rgba[0], 40);
  EXPECT_EQ(background_slot(1)->width, kBackgroundThumbSide);
  EXPECT_EQ(background_slot(1)->rgba[0], 40);
  ASSERT_EQ(backup_background_slots(), 1);
  ASSERT_EQ(load_background_image_file(dir_, "b.png"), 1);  // a new pick replaces it
  EXPECT_EQ(background_slot(0)->rgba[0], 220);
  EXPECT_EQ(load_background_image_file(dir_, "missing.png"), 0);
  EXPECT_EQ(background_slot(0)->rgba[0], 220);
  ASSERT_EQ(restore_background_slots(), 1);
  EXPECT_EQ(background_slot(0)->rgba[0], 40);
  EXPECT_EQ(background_slot(1)->rgba[0], 40);
  EXPECT_EQ(background_slot(2)->loaded, 0);
  // The clean-up keeps the slots.
  free_texture_images_except_sets(1);
  EXPECT_TRUE(is_background_slot(background_slot(0)));
  EXPECT_EQ(texture_image_present(), 1);
  ASSERT_EQ(reset_background_slots(), 1);
  EXPECT_EQ(texture_image_present(), 0);
}

}  // namespace

}  // namespace view_image_relief_test
