#include "app/display_colors.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core_values.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/shell.h"
#include "core/tests/env_var.h"
#include "view/display_values.h"

namespace app_display_colors_test {

namespace {

std::string g_message;

struct DisplayColors : ::testing::Test {
  ShellServices saved;
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    saved = shell_services();
    display_values_reset();
    g_message.clear();
    shell_services().msg_box_ok = [](const char* t) { return g_message = t, 1; };
  }
  void TearDown() override {
    shell_services_install(saved);
    display_values_reset();
  }
};

}  // namespace

TEST_F(DisplayColors, EmptySettingKeepsTheEntry) {
  settings_set_string(stg::STG_DPY_SUR2, "");
  float v[3] = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(read_color_setting(stg::STG_DPY_SUR2, 3, v), 1);
  EXPECT_EQ(v[0], 0.1f);
  EXPECT_EQ(v[2], 0.3f);
  EXPECT_TRUE(g_message.empty());
}

TEST_F(DisplayColors, TwoNumbersShowTheMessageAndKeepBlue) {
  settings_set_string(stg::STG_DPY_SUR2, "1.0 0.5");
  float v[3] = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(read_color_setting(stg::STG_DPY_SUR2, 3, v), 0);
  EXPECT_EQ(g_message, "Atof pbl: 1.0 0.5");
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.5f);
  EXPECT_EQ(v[2], 0.3f);
}

TEST_F(DisplayColors, TextIsTheSameUnderAGermanLocale) {
  const float c[3] = {1.0f, 0.5f, 0.25f};
  const std::string plain = color_setting_text(3, c);
  EXPECT_EQ(plain, "1.000000 0.500000 0.250000");
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  EXPECT_EQ(color_setting_text(3, c), plain);
  store_color_setting(stg::STG_DPY_SUR3, 3, c);
  float back[3] = {0, 0, 0};
  read_color_setting(stg::STG_DPY_SUR3, 3, back);
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(back[1], 0.5f);
  EXPECT_EQ(back[2], 0.25f);
}

TEST_F(DisplayColors, LoadReadsTheEightEntriesIntoThePalette) {
  settings_set_string(stg::STG_DPY_BACKCOLOR, "0.1 0.2 0.3");
  settings_set_string(stg::STG_DPY_PROBLEM, "0.4 0.5 0.6");
  load_display_colors();
  const DisplayValues& d = display_values();
  EXPECT_EQ(d.palette[4], (RgbColour{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(d.problem(), (RgbColour{0.4f, 0.5f, 0.6f}));
  EXPECT_EQ(d.palette[5], kDefaultPalette[5]);
}

TEST_F(DisplayColors, RestoreDefaultsStoresTheBuiltInPalette) {
  display_values().background() = {1.0f, 1.0f, 1.0f};
  restore_default_colors();
  EXPECT_EQ(display_values().palette, kDefaultPalette);
  std::string text;
  settings_get_string(stg::STG_DPY_BACKGROUND, text);
  EXPECT_EQ(text, "0.000000 0.000000 0.500000");
}

// Start-up on a fresh home: no settings file, the defaults copied into the
// view's values through the installed exchange. Every named colour is the one
// the view had before the palette became a table, and the fixed entries are
// the built-in ones.
TEST_F(DisplayColors, FreshHomePaletteIsTheOldDefaultsEntryForEntry) {
  char tmpl[] = "/tmp/rv_colours_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path home = tmpl;
  {
    EnvVar home_env("HOME", tmpl);
    EnvVar xdg_env("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(settings_init("settingsMVP80.rvp"), 0);
    display_values().palette.fill({0.25f, 0.25f, 0.25f});
    core_values_install(UpperValues::kColours, {load_display_colors, nullptr});
    settings_copy_to_core();
    core_values_uninstall_all();
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);

  const DisplayValues& d = display_values();
  const struct {
    const char* name;
    const RgbColour& got;
    int entry;
    RgbColour old_default;
  } named[] = {
      {"background", d.background(), 6, {0.0f, 0.0f, 0.5f}},
      {"front", d.front(), 0, {1.0f, 0.5f, 1.0f}},
      {"back", d.back(), 4, {0.5f, 0.5f, 0.75f}},
      {"errors", d.errors(), 7, {1.0f, 0.0f, 0.0f}},
      {"surface 2", d.surface2(), 1, {0.0f, 1.0f, 0.5f}},
      {"surface 3", d.surface3(), 2, {0.5f, 1.0f, 1.0f}},
      {"surface 4", d.surface4(), 3, {1.0f, 1.0f, 0.5f}},
      {"problem", d.problem(), 9, {1.0f, 0.5f, 0.5f}},
  };
  for (const auto& c : named) {
    EXPECT_EQ(c.got, c.old_default) << c.name;
    EXPECT_EQ(&c.got, &d.palette[static_cast<std::size_t>(c.entry)]) << c.name;
    EXPECT_EQ(kDefaultPalette[static_cast<std::size_t>(c.entry)], c.old_default) << c.name;
  }
  // The fixed entries are not settings: loading leaves them.
  for (const int fixed : {5, 8, 10, 11, 12, 13})
    EXPECT_EQ(d.palette[static_cast<std::size_t>(fixed)], (RgbColour{0.25f, 0.25f, 0.25f})) << fixed;
}

TEST_F(DisplayColors, BlackOnWhiteAndBack) {
  const RgbColour front = display_values().front();
  set_black_on_white_colors();
  EXPECT_EQ(display_values().front(), (RgbColour{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(display_values().background(), (RgbColour{1.0f, 1.0f, 1.0f}));
  restore_saved_colors();
  EXPECT_EQ(display_values().front(), front);
  EXPECT_EQ(display_values().background(), kDefaultPalette[6]);
}

}  // namespace app_display_colors_test
