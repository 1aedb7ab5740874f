#include <gtest/gtest.h>

#include <string>

#include "core/msgcat.h"
#include "core/shell.h"
#include "view/view_settings.h"

namespace view_view_settings_test {

namespace {

const SettingsDefaultRow kA[] = {{1, "A1", kSettingInt, 0, 0.0f, 0.0, ""},
                                 {2, "A2", kSettingInt, 0, 0.0f, 0.0, ""},
                                 {-1, nullptr, 0, 0, 0.0f, 0.0, nullptr}};
const SettingsDefaultRow kEmpty[] = {{-1, nullptr, 0, 0, 0.0f, 0.0, nullptr}};
const SettingsDefaultRow kB[] = {{3, "B1", kSettingFloat, 0, 1.0f, 0.0, ""},
                                 {-1, nullptr, 0, 0, 0.0f, 0.0, nullptr}};
const SettingsDefaultSet kSets[] = {{kA, "A"}, {kEmpty, "E"}, {kB, "B"}, {nullptr, "END_SETS"}};

int g_language_id = 1033;
int language_id() { return g_language_id; }

}  // namespace

TEST(ViewSettings, CountsTheRowsOfEveryTable) {
  EXPECT_EQ(settings_count(kSets), 3u);
  EXPECT_EQ(settings_count(kSets + 3), 0u);
  EXPECT_EQ(settings_count(nullptr), 0u);
}

TEST(ViewSettings, GridBitsAreIndependent) {
  grid_settings_reset();
  struct Bit {
    void (*set)(int);
    int (*get)();
  };
  const Bit bits[] = {{set_grid_visible, get_grid_visible},
                      {set_show_origin, get_show_origin},
                      {set_show_axes, get_show_axes}};
  for (const Bit& b : bits) EXPECT_EQ(b.get(), 0);
  for (std::size_t i = 0; i < 3; ++i) {
    bits[i].set(7);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(bits[j].get(), j <= i ? 1 : 0) << i << j;
  }
  set_show_origin(0);
  EXPECT_EQ(get_grid_visible(), 1);
  EXPECT_EQ(get_show_origin(), 0);
  EXPECT_EQ(get_show_axes(), 1);
}

TEST(ViewSettings, GridTypeAndSteps) {
  grid_settings_reset();
  set_grid_type(1);
  EXPECT_EQ(get_grid_type(), 1);
  set_grid_type(2);
  set_grid_type(-1);
  EXPECT_EQ(get_grid_type(), 1);
  set_grid_type(0);
  EXPECT_EQ(get_grid_type(), 0);

  const float minor = 2.5f, number = 50.0f;
  set_grid_steps(&minor, nullptr, &number);
  float a = 0, b = 0, c = 0;
  get_grid_steps(&a, &b, &c);
  EXPECT_EQ(a, 2.5f);
  EXPECT_EQ(b, 100.0f);
  EXPECT_EQ(c, 50.0f);
  get_grid_steps(nullptr, nullptr, nullptr);
}

TEST(ViewSettings, GridExtentsText) {
  grid_settings_reset();
  EXPECT_EQ(format_grid_extents_text(), "-400.0 400.0 -400.0 400.0 -400.0 400.0");
  EXPECT_EQ(set_grid_extents_text(" -1.25 2\t+3e1\n-4.05 5.96 6 7"), 6);
  EXPECT_EQ(format_grid_extents_text(), "-1.2 2.0 30.0 -4.1 6.0 6.0");
  EXPECT_EQ(set_grid_extents_text("8 9,5 10"), 2);  // a comma ends the numbers
  EXPECT_EQ(format_grid_extents_text(), "8.0 9.0 30.0 -4.1 6.0 6.0");
  EXPECT_EQ(set_grid_extents_text(""), 0);
  EXPECT_EQ(set_grid_extents_text(nullptr), 0);
  EXPECT_EQ(set_grid_extents_text("x 1"), 0);
  EXPECT_EQ(format_grid_extents_text(), "8.0 9.0 30.0 -4.1 6.0 6.0");
}

TEST(ViewSettings, GridColoursAreClampedAndRounded) {
  grid_settings_reset();
  struct Colour {
    int (*set)(const char*);
    std::string (*format)();
    const char* start;
  };
  const Colour colours[] = {
      {set_grid_axis_color_text, format_grid_axis_color_text, "0.7 0.3 0.3"},
      {set_grid_minor_color_text, format_grid_minor_color_text, "0.4 0.4 0.4"},
      {set_grid_major_color_text, format_grid_major_color_text, "0.6 0.6 0.6"},
      {set_grid_number_color_text, format_grid_number_color_text, "0.7 0.7 0.7"},
      {set_grid_border_color_text, format_grid_border_color_text, "0.6 0.6 0.6"}};
  for (const Colour& c : colours) {
    EXPECT_EQ(c.format(), c.start);
    EXPECT_EQ(c.set("0.66 1.5 -0.2"), 3);
    EXPECT_EQ(c.format(), "0.7 1.0 0.0");
    EXPECT_EQ(c.set("0.25 nan"), 2);
    EXPECT_EQ(c.format(), "0.2 0.0 0.0");
  }
  EXPECT_EQ(format_grid_axis_color_text(), "0.2 0.0 0.0");
  grid_settings_reset();
  EXPECT_EQ(format_grid_minor_color_text(), "0.4 0.4 0.4");
}

TEST(ViewSettings, CoreLanguageFromTheInterfaceLanguage) {
  ShellServices s = shell_services_headless();
  s.interface_language_id = language_id;
  shell_services_install(s);
  struct Case {
    int id, index, result;
  };
  for (const Case& c : {Case{1029, 9, 1}, Case{1031, 3, 1}, Case{1033, 2, 1}, Case{1034, 6, 1},
                        Case{1035, 1, 1}, Case{1036, 5, 1}, Case{1046, 7, 1}, Case{1051, 8, 1},
                        Case{1053, 4, 1}, Case{1043, 2, 0}, Case{0, 2, 0}}) {
    g_language_id = c.id;
    msg_current_language = 5;
    EXPECT_EQ(set_core_language_index(), c.result) << c.id;
    EXPECT_EQ(msg_current_language, c.index) << c.id;
  }
  shell_services_reset();
  msg_catalogue_reset();
}

TEST(ViewSettings, ShortcutSetOfTheEdition) {
  struct Case {
    int edition, morvel_pro, set;
  };
  for (const Case& c : {Case{1, 0, 1}, Case{1, 1, 1}, Case{2, 0, 2}, Case{2, 1, 6}, Case{3, 0, 3},
                        Case{4, 0, 4}, Case{5, 1, 5}, Case{0, 0, 1}, Case{6, 0, 1}}) {
    EXPECT_EQ(shortcut_set_for_edition(c.edition, c.morvel_pro), c.set)
        << c.edition << " " << c.morvel_pro;
  }
  EXPECT_EQ(shortcuts_init(2, 1), 1);
  EXPECT_EQ(shortcuts_current_set(), 6);
}

}  // namespace view_view_settings_test
