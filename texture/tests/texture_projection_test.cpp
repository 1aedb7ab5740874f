// Texture projection records: finding an object's textures and filling the
// table, the ProjectionBlock readers, and the collection of texture files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"

namespace texture_texture_projection_test {

using namespace texture_fixtures;
namespace fs = std::filesystem;

class Projection : public ::testing::Test {
 protected:
  void SetUp() override {
    texture_projection_reset();
    image_ = new_texture_image();
    set_current_texture_image(image_);
  }
  void TearDown() override {
    free_texture_image(image_);
    texture_projection_reset();
  }
  // Every texture of the object, as the cycle visits them.
  std::vector<int32_t*> cycle(int32_t* object) {
    std::vector<int32_t*> found;
    int32_t* area = nullptr;
    int32_t* method = nullptr;
    int32_t* t = find_surface_texture(model_buffer, nullptr, object, &area, &method, 1, nullptr);
    while (t) {
      found.push_back(t);
      set_texture_projection(object, t, area, method);
      t = find_surface_texture(model_buffer, method ? method : t, object, &area, &method, 0, nullptr);
    }
    return found;
  }
  TextureImage* image_ = nullptr;
};

TEST_F(Projection, RepeatsFromWord15) {
  const int32_t packed[3][3] = {{0, 1, 1}, {3002, 3, 2}, {1000, 1, 0}};
  for (const auto& c : packed) {
    auto recs = model_with({surface(5, 7), texture_space({area(0, 0, 1, 1, 0, c[0])})});
    ASSERT_EQ(cycle(recs[0]).size(), 1u);
    const TextureProjection* p = get_texture_projection();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->repeats[0], c[1]) << c[0];
    EXPECT_EQ(p->repeats[1], c[2]) << c[0];
    EXPECT_EQ(p->image, image_);
    EXPECT_EQ(image_->served_texture, child_records(recs[1])[1]);
    EXPECT_EQ(projection_record(p->texture_record), child_records(recs[1])[1]);
  }
}

TEST_F(Projection, CodesTwoToNineAreSkipped) {
  const std::pair<int32_t, bool> codes[] = {{5, false}, {0, true}, {1, true}, {12, true}, {2, false}, {9, false}};
  for (const auto& [code, used] : codes) {
    auto recs = model_with({surface(5, 7), texture_space({area(0, 0, 1, 1, code)})});
    EXPECT_EQ(cycle(recs[0]).size(), used ? 1u : 0u) << code;
    EXPECT_EQ(get_current_projection(), used ? 0 : -1);
  }
}

TEST_F(Projection, ANewAreaIsStoredAsZeroFour) {
  auto recs = model_with({surface(5, 7), texture_space({area(0.5f, 0.25f, 2, 1)})});
  ASSERT_EQ(cycle(recs[0]).size(), 1u);
  const TextureProjection* p = get_texture_projection();
  EXPECT_EQ(p->orientation[0], 0);
  EXPECT_EQ(p->orientation[1], 4);
  // u from the area's y, v from its x; the domain is 2 rows by 4 spans.
  const double box[4] = {0.25, 0.5, 1, 2};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p->box[k], box[k]);
  EXPECT_EQ(p->domain_size[0], 2);
  EXPECT_EQ(p->domain_size[1], 4);
}

TEST_F(Projection, AnAreaBelowZeroMovesUpByTheDomain) {
  auto recs = model_with({surface(8, 8, BEZ_CTRL3), texture_space({area(0.5f, -1, 1, -0.5f)})});
  ASSERT_EQ(cycle(recs[0]).size(), 1u);
  const TextureProjection* p = get_texture_projection();
  EXPECT_EQ(p->box[0], 1);
  EXPECT_EQ(p->box[2], 1.5);
  EXPECT_EQ(p->box[1], 0.5);
}

TEST_F(Projection, ManyTexturesEachOnceFromLastToSecond) {
  std::vector<Words> areas;
  for (int i = 0; i < 130; ++i) areas.push_back(area(0, 0, 1, 1, 0, 1000 + i % 999 + 1));
  auto recs = model_with({surface(5, 7), texture_space(areas)});
  const auto found = cycle(recs[0]);
  ASSERT_EQ(found.size(), 130u);
  EXPECT_EQ(get_current_projection(), 129);
  const auto kids = child_records(recs[1]);
  EXPECT_EQ(found.front(), kids.back());
  EXPECT_EQ(found.back(), kids[1]);
  EXPECT_EQ(texture_projection_at(0)->repeats[1], 130);
  EXPECT_EQ(texture_projection_at(129)->repeats[1], 1);
}

TEST_F(Projection, BoundingSurfacesNamingEachOtherEnd) {
  Words a = surface(5, 7, BSP_CTRL3, BOUNDING);
  set_record_name(a.data(), "A");
  Words b = surface(5, 7, BSP_CTRL3, BOUNDING);
  set_record_name(b.data(), "B");
  auto recs = model_with({a, texture_space({area(0, 0, 1, 1, -1, 0, nullptr)}), b,
                          texture_space({area(0, 0, 1, 1, -1, 0, nullptr)})});
  set_record_name(child_records(recs[1])[1], "B");
  set_record_name(child_records(recs[3])[1], "A");
  int32_t* area_out = nullptr;
  EXPECT_EQ(find_surface_texture(model_buffer, nullptr, recs[0], &area_out, nullptr, 1, nullptr), nullptr);
  EXPECT_EQ(area_out, recs[2]);
  EXPECT_EQ(get_current_projection(), -1);
}

TEST_F(Projection, ATextureThroughABoundingSurface) {
  Words b = surface(5, 7, BSP_CTRL3, BOUNDING);
  set_record_name(b.data(), "S");
  Words s = surface(5, 7);
  set_record_name(s.data(), "S");
  auto recs = model_with({s, texture_space({area(0, 0, 1, 1, -1, 0, nullptr)}), b,
                          texture_space({area(0, 0, 4, 2, 0, 0, "wood.png")})});
  set_texture_word17(child_records(recs[1])[1], 1);
  int32_t* area_out = nullptr;
  int32_t* method = nullptr;
  int whole = 0;
  int32_t* t = find_surface_texture(model_buffer, nullptr, recs[0], &area_out, &method, 1, &whole);
  EXPECT_EQ(t, child_records(recs[3])[1]);
  EXPECT_EQ(area_out, recs[2]);
  EXPECT_EQ(method, child_records(recs[1])[1]);
  set_texture_projection(recs[0], t, area_out, method);
  const TextureProjection* p = get_texture_projection();
  EXPECT_EQ(p->projection_method, 1);
  // Corners: first and last point of the first row, then of the last row.
  const double corners[4][2] = {{0, 0}, {6, 0}, {6, 4}, {0, 4}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->frame_corners[i][0], corners[i][0]);
    EXPECT_EQ(p->frame_corners[i][1], corners[i][1]);
  }
}

TEST_F(Projection, WholeDomain) {
  auto recs = model_with({surface(5, 7), texture_space({area(0, 0, 4, 2), area(0, 0, 3.9f, 2)})});
  const auto kids = child_records(recs[1]);
  EXPECT_EQ(texture_area_is_whole_domain(recs[0], nullptr, kids[1]), 1);
  EXPECT_EQ(texture_area_is_whole_domain(recs[0], nullptr, kids[2]), 0);
  const double sizes[2] = {3.9, 2};
  EXPECT_EQ(texture_area_is_whole_domain(nullptr, sizes, kids[2]), 1);
  EXPECT_EQ(texture_area_is_whole_domain(nullptr, nullptr, kids[2]), 0);
}

TEST_F(Projection, BlockReadersStopAtTheRecordsEnd) {
  PlanarBlock b;
  b.corner_count = 1000;
  Words whole = projection_area(b.words());
  int32_t v = 0;
  EXPECT_EQ(get_projection_block_value(whole.data(), 3456, &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(get_projection_block_value(whole.data(), 3457, &v), 0);
  float out[64];
  EXPECT_EQ(get_projection_block_values(whole.data(), 3466, out, 64), 12);
  EXPECT_EQ(out[4], 1.0f);
  EXPECT_EQ(get_projection_block_values(whole.data(), 3457, out, 64), 4);
  EXPECT_EQ(out[2], 1.0f);
  // A block cut short after its corner count.
  std::vector<int32_t> cut = b.words();
  cut.resize(30);
  Words shortened = projection_area(cut);
  EXPECT_EQ(get_projection_block_values(shortened.data(), 3466, out, 64), 4);
  EXPECT_EQ(get_projection_block_value(shortened.data(), 3465, &v), 1);
  cut.resize(20);
  Words shorter = projection_area(cut);
  EXPECT_EQ(get_projection_block_value(shorter.data(), 3465, &v), 0);
  // Not a projection area.
  Words plain = area(0, 0, 1, 1, -1, 0, "x", b.words());
  EXPECT_EQ(get_projection_block_values(plain.data(), 3466, out, 64), 0);
}

TEST(CollectTextures, TwoObjectsUsingOneFileCopyItOnce) {
  std::string tmpl = "/tmp/texture_projection_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  fs::create_directories(dir / "doc");
  std::ofstream(dir / "doc" / "wood.png") << "pixels";
  texture_cache_set_dir(dir / "cache");
  texture_projection_reset();
  auto recs = model_with({surface(5, 7), texture_space({area(0, 0, 1, 1)}), surface(5, 7),
                          texture_space({area(0, 0, 1, 1)})});
  EXPECT_EQ(collect_texture_files(nullptr, dir / "doc"), 1);
  EXPECT_TRUE(fs::exists(dir / "cache" / "wood.png"));
  int copies = 0;
  for (const auto& e : fs::directory_iterator(dir / "cache")) copies += e.path().extension() == ".png";
  EXPECT_EQ(copies, 1);
  std::ifstream log(dir / "cache" / "txcopy.log");
  std::string line;
  int cpy = 0;
  while (std::getline(log, line)) cpy += line.find(" CPY ") != std::string::npos;
  EXPECT_EQ(cpy, 1);
  EXPECT_EQ(get_current_projection(), -1);
  texture_cache_set_dir({});
  fs::remove_all(dir);
}

}  // namespace texture_texture_projection_test
