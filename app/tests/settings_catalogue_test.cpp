#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_catalogue.h"

namespace app_settings_catalogue_test {

namespace {

std::vector<const SettingsDefaultRow*> rows_of(const char* set_name) {
  std::vector<const SettingsDefaultRow*> rows;
  for (const SettingsDefaultSet* s = settings_catalogue(); s->rows; ++s)
    if (std::string(s->name) == set_name)
      for (const SettingsDefaultRow* r = s->rows; r->id != -1; ++r) rows.push_back(r);
  return rows;
}

}  // namespace

TEST(SettingsCatalogue, SetsInFileOrderWithTheirSizes) {
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"GENERAL", 32},   {"DISPLAY", 30},       {"VIEW", 45},       {"GRID", 10},
      {"CURVEEDIT", 18}, {"RAYLUNE", 18},       {"MSCRIBE", 5},     {"OBJLIB", 2},
      {"VRML", 13},      {"DXF", 7},            {"IGES", 4},        {"STL", 4},
      {"MARRANT_TRIANG", 6}, {"PROTOTYPE", 26}, {"EDITOR", 29},     {"FACETOR", 12},
      {"REDUCE", 20},    {"PARTING", 8},        {"EOSSLICE", 3},    {"OFFSET", 5},
      {"SHELLING", 3},   {"PATCHFIT", 1},       {"FILES", 11},      {"PROPSHEET", 14},
      {"JEWELRY", 1},    {"TRIMEDIT", 14},      {"CREATE_ARRAY", 9}, {"TWODEDIT", 37},
      {"TWODHEADER", 23}, {"GROOVEMEASURE", 8}, {"STLTEX", 13},     {"MBOXHIDE", 13}};
  std::vector<std::pair<std::string, std::size_t>> got;
  const SettingsDefaultSet* s = settings_catalogue();
  for (; s->rows; ++s) got.emplace_back(s->name, rows_of(s->name).size());
  EXPECT_EQ(got, expected);
  EXPECT_STREQ(s->name, "END_SETS");
  EXPECT_EQ(settings_count(settings_catalogue()), 444u);
}

TEST(SettingsCatalogue, IdsAndKeysAreUniqueAndTypesCounted) {
  std::set<int> ids;
  std::set<std::string> keys;
  int per_type[6] = {};
  for (const SettingsDefaultSet* s = settings_catalogue(); s->rows; ++s) {
    for (const SettingsDefaultRow* r = s->rows; r->id != -1; ++r) {
      EXPECT_TRUE(ids.insert(r->id).second) << r->id;
      EXPECT_TRUE(keys.insert(r->key).second) << r->key;
      ASSERT_GE(r->type, kSettingString);
      ASSERT_LE(r->type, kSettingDouble);
      ++per_type[r->type];
    }
  }
  EXPECT_EQ(per_type[kSettingInt], 304);
  EXPECT_EQ(per_type[kSettingFloat], 79);
  EXPECT_EQ(per_type[kSettingString], 55);
  EXPECT_EQ(per_type[kSettingDouble], 6);
  EXPECT_EQ(per_type[kSettingBool], 0);
}

TEST(SettingsCatalogue, KeysAndIdsAsTheProgramHasAlwaysWrittenThem) {
  const auto mbox = rows_of("MBOXHIDE");
  std::vector<int> ids;
  for (const SettingsDefaultRow* r : mbox) ids.push_back(r->id);
  const auto at = std::find(ids.begin(), ids.end(), 3036);
  ASSERT_NE(at, ids.end());
  EXPECT_EQ(*(at - 1), 2035);
  EXPECT_EQ(*(at + 1), 2037);
  EXPECT_STREQ(mbox[static_cast<std::size_t>(at - ids.begin())]->key,
               "STG_HD_DISPLAY_MODE_REPAIR_4");

  std::set<std::string> keys;
  for (const SettingsDefaultSet* s = settings_catalogue(); s->rows; ++s)
    for (const SettingsDefaultRow* r = s->rows; r->id != -1; ++r) keys.insert(r->key);
  for (const char* k : {"STL_SELECTION_DIALOG_POS_X", "STL_SELECTION_DIALOG_POS_Y",
                        "STL_SELECTION_SORT", "STG_RED_KEEP_SURAFCES_F"})
    EXPECT_TRUE(keys.count(k)) << k;

  const auto grid = rows_of("GRID");
  ASSERT_EQ(grid.size(), 10u);
  EXPECT_STREQ(grid[4]->key, "STG_GRID_EXTENTS");
  EXPECT_STREQ(grid[4]->string_default, "-400.0 400.0 -400.0 400.0 -400.0 400.0");
  EXPECT_EQ(grid[1]->float_default, 10.0f);
}

}  // namespace app_settings_catalogue_test
