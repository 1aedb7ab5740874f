// Texture lists on model records: domains, lookups, kinds and codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "model/io/file_input.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/model_init.h"
#include "texture/image_files.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_cache.h"
#include "texture/texture_records.h"
#include "texture/texture_space.h"
#include "vrml/vrml_reader.h"

namespace texture_texture_records_test {

using namespace texture_fixtures;
namespace fs = std::filesystem;

TEST(TextureRecords, SurfaceDomains) {
  struct Case {
    Words rec;
    double umax, vmax;
  };
  Words mesh = surface(2, 2, POLYL3);
  set_record_word20(mesh.data(), 2);
  Case cases[] = {{surface(5, 7, BSP_CTRL3), 4, 2}, {surface(8, 8, BEZ_CTRL3), 2, 2}, {mesh, 1, 1}};
  for (Case& c : cases) {
    double u0, u1, v0, v1;
    ASSERT_EQ(get_domain_if_surface(c.rec.data(), &u0, &u1, &v0, &v1), 1);
    EXPECT_EQ(u0, 0);
    EXPECT_EQ(v0, 0);
    EXPECT_EQ(u1, c.umax);
    EXPECT_EQ(v1, c.vmax);
  }
  double a, b, c, d;
  EXPECT_EQ(get_domain_if_surface(frame().data(), &a, &b, &c, &d), 0);
}

TEST(TextureRecords, TheListLiesPastTrimCurvesOnly) {
  const Words trim = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2), {});
  const Words other = node_list(INTERSET3, get_header_length_for_subtype(INTERSET3), {});
  const Words list = texture_space({area(0, 0, 1, 1)});
  auto recs = model_with({surface(5, 7), trim, trim, list, surface(5, 7), other, list});
  EXPECT_EQ(find_texture_list(recs[0]), recs[3]);
  EXPECT_EQ(last_trim_record(recs[0]), recs[2]);
  EXPECT_EQ(entity_texture_box(recs[0]), 1);
  EXPECT_EQ(get_texture_record(0, recs[0]), child_records(recs[3])[1]);
  EXPECT_EQ(find_texture_list(recs[4]), nullptr);
  EXPECT_EQ(last_trim_record(recs[4]), recs[4]);
  EXPECT_FALSE(has_texture_area(recs[4]));
}

TEST(TextureRecords, AListWithJustItsFrameHasNoArea) {
  auto recs = model_with({surface(5, 7), texture_space({})});
  EXPECT_TRUE(has_texture_list(recs[0]));
  EXPECT_EQ(entity_texture_box(recs[0]), 0);
  EXPECT_EQ(entity_texture_count(recs[0]), 0);
  EXPECT_EQ(get_texture_record(0, recs[0]), nullptr);
  EXPECT_FALSE(has_texture_area(recs[0]));
  EXPECT_EQ(entity_texture_box(nullptr), 0);
}

TEST(TextureRecords, KindsAndCodes) {
  struct Case {
    int32_t code;
    const char* name;
    int kind;
  } cases[] = {{0, "a.png", 0}, {1, "", 0}, {-3, "", 0}, {1, "b.png", 1},
               {0, "", 2},      {2, "", 3}, {8, "x", 3},  {-1, "", 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(texture_kind_from_code(c.code, c.name), c.kind) << c.code << " " << c.name;
    Words a = area(0, 0, 1, 1, c.code, 0, c.name);
    int kind = -1;
    EXPECT_EQ(get_object_texture_kind(a.data(), &kind), 1);
    EXPECT_EQ(kind, c.kind);
  }
  EXPECT_EQ(get_object_texture_kind(nullptr, nullptr), 0);
  const int32_t to_code[6][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, -1}, {5, 0}};
  for (const auto& k : to_code) EXPECT_EQ(texture_code_from_kind(k[0]), k[1]);
  EXPECT_EQ(projection_from_code(7), 1);
  EXPECT_EQ(code_from_projection(7), 2);
  EXPECT_EQ(projection_from_code(5), 6);
  EXPECT_EQ(code_from_projection(3), 6);
  EXPECT_EQ(pattern_from_code(9), 0);
  EXPECT_EQ(pattern_from_code(7), 5);
  EXPECT_EQ(code_from_pattern(7), 0);
  EXPECT_EQ(code_from_pattern(6), 8);
}

TEST(TextureRecords, OrientationOfANewAreaAndTurnedOnes) {
  struct Case {
    std::vector<float> corners;
    int u, v;
  } cases[] = {{{0, 0, 1, 0, 1, 1, 0, 1}, 2, 6},
               {{1, 0, 0, 0, 0, 1, 1, 1}, 0, 6},
               {{0, 0, 0, 1, 1, 1, 1, 0}, 6, 2},
               {{0, 1, 0, 0, 1, 0, 1, 1}, 6, 0}};
  for (const Case& c : cases) {
    Words a = area(0, 0, 1, 1);
    for (int k = 0; k < 8; ++k) a[99 + static_cast<size_t>(k)] = float_word(c.corners[static_cast<size_t>(k)]);
    EXPECT_EQ(texture_orientation(a.data(), 1), c.u);
    EXPECT_EQ(texture_orientation(a.data(), 0), c.v);
  }
}

TEST(TextureRecords, BoundingSurfacesByLevel) {
  Words b = surface(5, 7, BSP_CTRL3, BOUNDING);
  set_record_name(b.data(), "B1");
  auto recs = model_with({surface(5, 7), b});
  EXPECT_TRUE(is_bounding_surface(recs[1]));
  EXPECT_TRUE(holds_bounding_surface(model_buffer));
  EXPECT_EQ(count_bounding_surfaces(), 1);
  const char* names[2] = {};
  EXPECT_EQ(list_bounding_surface_names(names, 2), 1);
  EXPECT_STREQ(names[0], "B1");
  int32_t* found = nullptr;
  EXPECT_EQ(find_bounding_surface(model_buffer, "B1", &found), 1);
  EXPECT_EQ(found, recs[1]);
  EXPECT_EQ(find_bounding_surface(model_buffer, "b1", &found), 0);
  Words face = point_list(POLYL3, FACE, 7, {0, 0, 0});
  EXPECT_EQ(find_bounding_surface(face.data(), "B1", &found), 0);
  EXPECT_FALSE(holds_bounding_surface(face.data()));
}

// A 2 x 2 PNG image.
void write_png(const fs::path& p) {
  const uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_EQ(write_png_file(px, 2, 2, 3, p), 1);
}

TEST(TextureRecords, AVrmlImportsTextureSpaceReadsBackAsItsArea) {
  static bool started = false;
  if (!started) model_init();
  started = true;
  model_block_init();
  std::string tmpl = "/tmp/texture_records_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  texture_cache_set_dir(dir / "cache");
  texture_cache_install();
  write_png(dir / "wood.png");
  const fs::path p = dir / "tex.wrl";
  std::ofstream(p) << "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url "
                      "\"wood.png\" } } geometry IndexedFaceSet { coord Coordinate { point [0 0 0, "
                      "2 0 0, 2 1 0, 0 1 0] } coordIndex [0 1 2 3] } }\n";
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  int32_t* out = processfile(p, &result, &short_name, &base_name, &records);
  ASSERT_NE(out, nullptr);
  const auto objs = child_records(out);
  ASSERT_EQ(objs.size(), 1u);
  const auto recs = child_records(objs[0]);
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(find_texture_list(recs[0]), recs[1]);
  EXPECT_EQ(entity_texture_count(recs[0]), 1);
  int32_t* a = entity_nth_texture(0, recs[0]);
  ASSERT_NE(a, nullptr);
  double ua, ub, va, vb;
  EXPECT_EQ(read_texture_area_box(a, &ua, &ub, &va, &vb), 1);
  EXPECT_EQ(ua, 0);
  EXPECT_EQ(va, 0);
  EXPECT_EQ(ub, 0.5);
  EXPECT_EQ(vb, 1);
  std::string kind;
  EXPECT_EQ(get_object_texture_kind_name(a, &kind), 1);
  EXPECT_FALSE(kind.empty());
  free_contexts(work_buffer);
  texture_cache_set_dir({});
  fs::remove_all(dir);
}

}  // namespace texture_texture_records_test
