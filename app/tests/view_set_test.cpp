#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/view_dialog.h"
#include "app/view_set.h"
#include "view/view_state.h"

namespace app_view_set_test {

namespace fs = std::filesystem;

namespace {

ViewRecord sample(int seed) {
  ViewRecord r;
  set_view_record_name(r, "View " + std::to_string(seed));
  r.four_view = seed % 2;
  r.standard_four_view = 1;
  r.active_pane = seed % 5;
  for (int p = 0; p < 5; ++p) {
    for (int k = 0; k < 14; ++k) r.cameras[p][k] = static_cast<float>(seed * 0.123456 + p - k * 1.5);
    for (int k = 0; k < 4; ++k) {
      r.pane_windows[p][k] = static_cast<float>(p * 10 + k + 0.25);
      r.pane_viewports[p][k] = static_cast<float>(k * 100);
    }
    for (int t = 0; t < 4; ++t) r.pane_tables[t][p] = t - p;
  }
  r.clip_percentage = 12.5f;
  for (int k = 0; k < 3; ++k) r.clip_plane[k] = -k * 0.333333;
  for (int k = 0; k < 6; ++k) {
    r.clip_plane_flags[k] = k % 2;
    r.clip_levels[k] = k < 3 ? 10.0f * k : 100.0f - k;
  }
  r.clipping = 1;
  return r;
}

void expect_same(const ViewRecord& a, const ViewRecord& b) {
  EXPECT_EQ(view_record_name(a), view_record_name(b));
  EXPECT_EQ(a.four_view, b.four_view);
  EXPECT_EQ(a.standard_four_view, b.standard_four_view);
  EXPECT_EQ(a.active_pane, b.active_pane);
  for (int p = 0; p < 5; ++p) {
    for (int k = 0; k < 14; ++k) EXPECT_NEAR(a.cameras[p][k], b.cameras[p][k], 5e-7) << p << " " << k;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(a.pane_windows[p][k], b.pane_windows[p][k], 5e-7);
      EXPECT_NEAR(a.pane_viewports[p][k], b.pane_viewports[p][k], 5e-7);
    }
    for (int t = 0; t < 4; ++t) EXPECT_EQ(a.pane_tables[t][p], b.pane_tables[t][p]);
  }
  EXPECT_NEAR(a.clip_percentage, b.clip_percentage, 5e-7);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.clip_plane[k], b.clip_plane[k], 5e-7);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(a.clip_plane_flags[k], b.clip_plane_flags[k]);
    EXPECT_NEAR(a.clip_levels[k], b.clip_levels[k], 5e-7);
  }
  EXPECT_EQ(a.clipping, b.clipping);
}

}  // namespace

TEST(ViewSet, ARoundTripKeepsEveryFieldToSixDecimals) {
  const std::vector<ViewRecord> views = {sample(1), sample(2), sample(7)};
  const std::string text = write_view_set(views);
  EXPECT_EQ(text.substr(0, 15), "RVVIEWSET 1.0\r\n");
  EXPECT_NE(text.find("NAME \"View 2\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("W_EYE "), std::string::npos);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  std::vector<ViewRecord> back;
  ASSERT_EQ(read_view_set(text, ViewRecord{}, back), 1);
  ASSERT_EQ(back.size(), views.size());
  for (std::size_t i = 0; i < views.size(); ++i) expect_same(views[i], back[i]);
}

TEST(ViewSet, FieldsAFileLeavesOutKeepTheBaseValues) {
  ViewRecord base = sample(3);
  const std::string text =
      "RVVIEWSET 1.0\nSTART VIEW\nNAME \"Top\"\nSTART PANE 0\nW_EYE 1 2\nEND PANE\nCLIPLEVELS 5\nEND VIEW\n";
  std::vector<ViewRecord> back;
  ASSERT_EQ(read_view_set(text, base, back), 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(view_record_name(back[0]), "Top");
  EXPECT_FLOAT_EQ(back[0].cameras[0][2], 1);
  EXPECT_FLOAT_EQ(back[0].cameras[0][3], 2);
  EXPECT_FLOAT_EQ(back[0].cameras[0][4], base.cameras[0][4]);
  EXPECT_FLOAT_EQ(back[0].clip_levels[0], 5);
  EXPECT_FLOAT_EQ(back[0].clip_levels[1], base.clip_levels[1]);
  EXPECT_EQ(back[0].active_pane, base.active_pane);
}

TEST(ViewSet, PaneBlocksOutsideTheFivePanesAreNotRead) {
  ViewRecord base;
  const std::string text =
      "RVVIEWSET 1.0\r\nSTART VIEW\r\nNAME \"A\"\r\nSTART PANE -1\r\nW_EYE 9 9 9\r\nEND PANE\r\n"
      "START PANE 5\r\nW_EYE 8 8 8\r\nPANE_TYPE 4\r\nEND PANE\r\nSELECTED_PANE 9\r\nEND VIEW\r\n";
  std::vector<ViewRecord> back;
  ASSERT_EQ(read_view_set(text, base, back), 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(view_record_name(back[0]), "A");
  for (int p = 0; p < 5; ++p) EXPECT_FLOAT_EQ(back[0].cameras[p][2], 0) << p;
  EXPECT_EQ(back[0].owner_word, 0);
  EXPECT_EQ(back[0].active_pane, 0);
}

TEST(ViewSet, AFileWithoutTheHeaderLeavesTheListAlone) {
  std::vector<ViewRecord> views = {sample(1)};
  EXPECT_EQ(read_view_set("START VIEW\nEND VIEW\n", ViewRecord{}, views), 0);
  EXPECT_EQ(views.size(), 1u);
  EXPECT_EQ(read_view_set("", ViewRecord{}, views), 1);
  EXPECT_TRUE(views.empty());
}

TEST(ViewSet, SavedNamesGetTheExtensionUnlessTheyEndInIt) {
  struct Case {
    const char* chosen;
    const char* saved;
  } cases[] = {{"/d/v", "/d/v.rvs"},           {"/d/v.RVS", "/d/v.RVS.rvs"}, {"/d/v.rvs", "/d/v.rvs"},
               {"/d/.rvs", "/d/.rvs.rvs"},      {"/d/rvs", "/d/rvs.rvs"},     {"/d/a.b", "/d/a.b.rvs"}};
  for (const Case& c : cases) EXPECT_EQ(view_set_file_name(c.chosen), fs::path(c.saved)) << c.chosen;
}

TEST(ViewSet, ARenameToTheStartOfAListedNameIsRefused) {
  const std::vector<std::string> names = {"View 1", "Front"};
  EXPECT_TRUE(view_name_refused(names, "View"));
  EXPECT_TRUE(view_name_refused(names, "view 1"));
  EXPECT_TRUE(view_name_refused(names, "FR"));
  EXPECT_FALSE(view_name_refused(names, "Back"));
  EXPECT_FALSE(view_name_refused(names, "View 12"));
}

TEST(ViewSet, AFailedSaveLeavesTheOldFileWhole) {
  const fs::path dir = fs::temp_directory_path() / ("rvs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "set.rvs";
  ASSERT_EQ(save_view_set_file(file, {sample(1)}, nullptr), 1);
  std::vector<ViewRecord> back;
  ASSERT_EQ(load_view_set_file(file, ViewRecord{}, back, nullptr), 1);
  ASSERT_EQ(back.size(), 1u);
  std::string why;
  EXPECT_EQ(save_view_set_file(dir / "missing" / "x.rvs", {sample(2)}, &why), 0);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(load_view_set_file(dir / "none.rvs", ViewRecord{}, back, &why), 0);
  EXPECT_EQ(back.size(), 1u);
  fs::remove_all(dir);
}

TEST(ViewSetAnimation, ThePlanVisitsEveryViewWithTheFramesBetween) {
  EXPECT_TRUE(animation_plan(0, 10).empty());
  EXPECT_EQ(animation_plan(1, 10).size(), 1u);
  const auto none = animation_plan(3, 0);
  ASSERT_EQ(none.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(none[i].a, i);
    EXPECT_EQ(none[i].t, 0);
  }
  const auto two = animation_plan(2, 3);
  ASSERT_EQ(two.size(), 5u);
  EXPECT_DOUBLE_EQ(two[1].t, 0.25);
  EXPECT_DOUBLE_EQ(two[3].t, 0.75);
  EXPECT_EQ(two[4].a, 1u);
}

TEST(ViewSetAnimation, AFrameIsASinglePaneViewBetweenTwoViews) {
  const ViewRecord a = sample(1), b = sample(2);
  ViewRecord f = sample(9);
  ASSERT_EQ(view_state_interpolate(&f, &a, &b, 0.25), 1);
  EXPECT_EQ(f.four_view, 0);
  EXPECT_EQ(f.standard_four_view, 1);
  EXPECT_EQ(f.active_pane, 0);
  EXPECT_FLOAT_EQ(f.cameras[0][2], 0.75f * a.cameras[0][2] + 0.25f * b.cameras[0][2]);
  EXPECT_FLOAT_EQ(f.cameras[1][2], sample(9).cameras[1][2]);
  EXPECT_EQ(f.pane_tables[1][0], -1);
  EXPECT_EQ(f.clipping, a.clipping);
  EXPECT_EQ(view_state_interpolate(&f, nullptr, &b, 0.5), 0);
}

}  // namespace app_view_set_test
