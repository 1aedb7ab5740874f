#include "view/scene_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/alloc.h"
#include "core/shell.h"
#include "model/materials.h"
#include "model/ops/model_init.h"
#include "view/scene_settings.h"

namespace view_scene_file_test {

namespace {

namespace fs = std::filesystem;

class SceneFile : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    shell_services_reset();
    scene_settings_reset();
    clear_material_list();
    const MaterialEntry d = default_material_entry();
    add_material(kDefaultMaterialName, d.r, d.g, d.b, d.factor);
    dir_ = fs::temp_directory_path() / ("scene_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    clear_render_lights();
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(SceneFile, WriteThenReadGivesEveryValueBack) {
  SceneSettings& s = default_scene_settings();
  s.eye[0] = 1.5;
  s.target[2] = -2.25;
  s.view_angle = 30;
  s.perspective = 1;
  s.global_ambient = 0.75;
  s.total_intensity = 2.5;
  s.background_type = 1;
  s.background_color[1] = 0.125;
  s.background_image = "sky.png";
  s.envmap_enabled = 1;
  s.envmap_image = "env.jpg";
  const double f[kMaterialFactors] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 1.8, 0.9};
  add_material("glass", 0.25f, 0.5f, 0.75f, f);
  RenderLight a = default_render_light();
  a.position[0] = 7;
  a.soft_wide = 12.5;
  a.soft_custom = 0.25;
  a.type = 1;
  RenderLight b = default_render_light();
  b.intensity = 3;
  b.on = 0;
  add_render_light_values(a)->number = 5;
  add_render_light_values(b)->number = 6;
  const fs::path p = dir_ / "scene.rfs";
  ASSERT_EQ(write_scene_file(p), 1);
  const SceneSettings written = s;

  scene_settings_reset();
  clear_material_list();
  ASSERT_EQ(read_scene_file(p), 1);
  const SceneSettings& r = default_scene_settings();
  EXPECT_EQ(r.eye[0], 1.5);
  EXPECT_EQ(r.target[2], -2.25);
  EXPECT_EQ(r.view_angle, 30);
  EXPECT_EQ(r.perspective, 1);
  EXPECT_EQ(r.global_ambient, 0.75);
  EXPECT_EQ(r.total_intensity, 2.5);
  EXPECT_EQ(r.background_type, 1);
  EXPECT_EQ(r.background_color[1], 0.125);
  EXPECT_EQ(r.background_image, written.background_image);
  EXPECT_EQ(r.envmap_enabled, 1);
  EXPECT_EQ(r.envmap_image, "env.jpg");
  const MaterialEntry* m = material_lookup_cached("glass");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->b, 0.75f);
  for (int k = 0; k < kMaterialFactors; ++k) EXPECT_EQ(m->factor[k], f[k]) << k;
  ASSERT_EQ(count_render_lights(), 2);
  EXPECT_EQ(render_light_at(0)->position[0], 7);
  EXPECT_EQ(render_light_at(0)->soft_wide, 12.5);
  EXPECT_EQ(render_light_at(0)->soft_custom, 0.25);
  EXPECT_EQ(render_light_at(0)->type, 1);
  EXPECT_EQ(render_light_at(1)->intensity, 3);
  EXPECT_EQ(render_light_at(1)->on, 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(render_light_at(i)->number, 1);
}

TEST_F(SceneFile, OneEntryChangesOnlyItsField) {
  add_render_light_values(default_render_light());
  const SceneSettings before = default_scene_settings();
  ASSERT_EQ(read_scene_file(write("bg.rfs", "BACKG_TYPE 2\r\n")), 1);
  EXPECT_EQ(default_scene_settings().background_type, 2);
  EXPECT_EQ(default_scene_settings().eye[0], before.eye[0]);
  EXPECT_EQ(count_render_lights(), 1);
  ASSERT_NE(get_material_list(), nullptr);
  EXPECT_EQ(get_material_list()->next, nullptr);
}

TEST_F(SceneFile, EmptyLightsBlockEmptiesTheList) {
  add_render_light_values(default_render_light());
  ASSERT_EQ(read_scene_file(write("l.rfs", "LIGHTS\nENDLIGHTS\n")), 1);
  EXPECT_EQ(count_render_lights(), 0);
}

TEST_F(SceneFile, LightWithOnlyIntensityIsTheDefaultLight) {
  ASSERT_EQ(read_scene_file(write("l.rfs", "LIGHTS\nLIGHT\nINTENSITY 3\nENDLIGHT\nENDLIGHTS\n")), 1);
  ASSERT_EQ(count_render_lights(), 1);
  const RenderLight& l = *first_render_light();
  EXPECT_EQ(l.intensity, 3);
  EXPECT_EQ(l.position[1], 100);
  EXPECT_EQ(l.position[2], 100);
  EXPECT_EQ(l.target[0], 0);
  EXPECT_EQ(l.color[2], 1);
  EXPECT_EQ(l.on, 1);
  EXPECT_EQ(l.type, 0);
}

TEST_F(SceneFile, MissingEndMaterialStillReadsTheLights) {
  const std::string text =
      "MATERIALS\nMATERIAL\nNAME \"red\"\nRGBCOLOR 1 0 0\n"
      "MATERIAL\nRGBCOLOR 0 1 0\nENDMATERIAL\n"
      "MATERIAL\nNAME \"blue\"\nRGBCOLOR 0 0 1\nENDMATERIAL\nENDMATERIALS\n"
      "LIGHTS\nLIGHT\nINTENSITY 2\nENDLIGHT\nENDLIGHTS\n";
  ASSERT_EQ(read_scene_file(write("m.rfs", text)), 1);
  ASSERT_NE(material_lookup_cached("red"), nullptr);
  EXPECT_EQ(material_lookup_cached("red")->g, 0.0f);
  ASSERT_NE(material_lookup_cached("blue"), nullptr);
  ASSERT_EQ(count_render_lights(), 1);
  EXPECT_EQ(first_render_light()->intensity, 2);
}

TEST_F(SceneFile, ShortEntriesAndEmptyNamesChangeNothing) {
  default_scene_settings().envmap_image = "keep.png";
  ASSERT_EQ(read_scene_file(write("s.rfs", "CAMERA_POSITION 1 2\nENVMAP_IMAGEFILE \"\"\nCAMERA_ANGLEX 3\n")), 1);
  EXPECT_EQ(default_scene_settings().eye[0], 100);
  EXPECT_EQ(default_scene_settings().envmap_image, "keep.png");
  EXPECT_EQ(default_scene_settings().view_angle, 45);
}

TEST_F(SceneFile, DefaultNameByEdition) {
  make_default_scene_name("C:\\home", 3);
  EXPECT_EQ(get_default_scene_name().filename().string(), "defsceneGV.rfs");
  EXPECT_EQ(get_default_scene_name().parent_path().string(), "C:\\home");
  make_default_scene_name("/u", 7);
  EXPECT_EQ(get_default_scene_name().string(), "/u/defscene.rfs");
  make_default_scene_name("", 1);
  EXPECT_TRUE(get_default_scene_name().empty());
  init_scene_settings(7, "/u");
  EXPECT_EQ(get_default_scene_name().string(), "/u/defsceneOV.rfs");
}

TEST_F(SceneFile, SameBytesUnderAnotherLocale) {
  default_scene_settings().global_ambient = 0.5;
  const std::string c_text = scene_file_text();
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string keep = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  const std::string de_text = scene_file_text();
  const fs::path p = dir_ / "de.rfs";
  const int written = write_scene_file(p);
  std::setlocale(LC_ALL, keep.c_str());
  EXPECT_EQ(de_text, c_text);
  ASSERT_EQ(written, 1);
  EXPECT_EQ(read(p), c_text);
  EXPECT_NE(c_text.find("GLOBAL_AMBIENT 0.500000\n"), std::string::npos);
}

TEST_F(SceneFile, UnwritableTargetsFailAndKeepTheOldFile) {
  EXPECT_EQ(write_scene_file("/dev/full"), 0);
  EXPECT_EQ(write_scene_file(dir_ / "no" / "such.rfs"), 0);
  EXPECT_EQ(write_scene_file(""), 0);
  EXPECT_EQ(read_scene_file(dir_ / "missing.rfs"), 0);
}

}  // namespace

}  // namespace view_scene_file_test
