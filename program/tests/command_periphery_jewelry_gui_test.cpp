// The Jewelry menu of MorvelPro -j as a jeweller meets it, with a SQLite
// catalogue behind the data source: Start Jewelry, a shank of height 5, a
// setting on it, then a shank of height 8 in its place carries the setting
// to 8 (read back from the saved STL file); Jewelry Save writes the part's
// Item and tblRVInfo rows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/tests/jewelry_catalog_fixture.h"
#include "model/ops/tests/box_stl.h"
#include "program/tests/menu_steps.h"

namespace program_command_periphery_jewelry_gui_test {

using namespace gui_test;

namespace {

// A box [x, x + 1] x [0, 1] x [0, h] as a text STL solid of that name.
void write_box(const fs::path& p, const std::string& name, float x, float h) {
  fs::create_directories(p.parent_path());
  box_stl::write_text_stl(p, box_stl::box_triangles({x, 0, 0}, {x + 1, 1, h}), name);
}

class JewelryGui : public MenuSteps {
 protected:
  // The text typed into the entry of the label's row: the entries stand
  // right of the column of the labels given.
  static bool type_into(const Shown& s, const std::string& label, const std::string& text,
                        const std::vector<std::string>& column) {
    const Label* l = s.label(label);
    int x = 0, y = 0, w = 0, h = 0;
    if (!l || !g_x->geometry(s.id, x, y, w, h)) return false;
    int right = 0;
    for (const std::string& c : column)
      if (const Label* o = s.label(c)) right = std::max(right, o->x + o->w);
    click_at(x + right + 40, y + l->y + l->h / 2);
    type_text(s.id, text);
    return true;
  }
  // A Select command of the Jewelry menu with the code typed; the units
  // question of the part answered.
  bool select_part(pid_t pid, const std::string& item, const std::string& code) {
    if (!menu_command(pid, "Jewelry", item)) return false;
    const auto dlg = shown_titled(pid, "Dialog");
    if (!dlg) return false;
    wait_quiet(pid);
    if (!type_into(*dlg, "Item lookup code:", code, {"Item lookup code:"})) return false;
    shot("code-" + code);
    press(dlg->id, XK_Return);
    if (!g_x->wait_gone(dlg->id, 30)) return false;
    const auto units = next_shown(pid, [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
    if (!units || !answer(units->id)) return false;
    wait_quiet(pid);
    shot("part-" + code);
    return true;
  }
};

// The lowest z of the saved triangles whose corners lie in x from x0 to x1.
float lowest_z(const std::vector<Corners>& triangles, float x0, float x1) {
  float low = std::numeric_limits<float>::max();
  for (const Corners& c : triangles) {
    bool in = true;
    for (int i = 0; i < 3; ++i) in = in && c[3 * i] >= x0 && c[3 * i] <= x1;
    if (in)
      for (int i = 0; i < 3; ++i) low = std::min(low, c[3 * i + 2]);
  }
  return low;
}

}  // namespace

TEST_F(JewelryGui, ShankReplacedCarriesTheSettingAndSaveWritesBothRows) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path odbc = dir_ / "odbc";
  if (!use_test_catalog(odbc, odbc / "catalog.db")) GTEST_SKIP() << "no SQLite ODBC driver";
  const fs::path jewels = dir_ / "jewels";
  write_box(dir_ / "start.stl", "start", 20, 1);
  write_box(jewels / "sh5" / "shank.stl", "shank", 0, 5);
  write_box(jewels / "sh8" / "shank.stl", "shank", 0, 8);
  write_box(jewels / "se1" / "setting.stl", "setting", 10, 1);
  std::vector<std::string> sql = jewelry_catalog_tables();
  for (const char* row : {"INSERT INTO tblRVInfo VALUES ('SH5','shank','sh5\\shank.stl')",
                          "INSERT INTO tblComponents VALUES ('SH5','0','0','5')",
                          "INSERT INTO tblRVInfo VALUES ('SH8','shank','sh8\\shank.stl')",
                          "INSERT INTO tblComponents VALUES ('SH8','0','0','8')",
                          "INSERT INTO tblRVInfo VALUES ('SE1','setting','se1\\setting.stl')",
                          "INSERT INTO tblComponents VALUES ('SE1','0','0','1')"})
    sql.push_back(row);
  ASSERT_TRUE(catalog_execute(sql));

  auto run = open_edition("-jd" + jewels.string(), dir_ / "start.stl", {"ODBCINI=" + (odbc / "odbc.ini").string()});
  ASSERT_TRUE(run) << "the main window did not come";
  ASSERT_TRUE(menu_command(run->pid(), "Jewelry", "Jewelry Start...")) << run->log();
  answer_boxes(run->pid(), "No", 2);
  wait_quiet(run->pid());
  ASSERT_TRUE(select_part(run->pid(), "Jewelry Shank...", "SH5")) << run->log();
  ASSERT_TRUE(select_part(run->pid(), "Jewelry Setting...", "SE1")) << run->log();
  ASSERT_TRUE(select_part(run->pid(), "Jewelry Shank...", "SH8")) << run->log();

  const fs::path saved = dir_ / "ring.stl";
  ASSERT_TRUE(save_stl(*run, saved)) << run->log();
  const std::vector<Corners> triangles = file_triangles(saved);
  EXPECT_EQ(triangles.size(), 24u);  // one shank, one setting, the start model gone
  EXPECT_FLOAT_EQ(lowest_z(triangles, 9.5f, 11.5f), 8);  // the setting, not at 13
  EXPECT_FLOAT_EQ(lowest_z(triangles, -0.5f, 1.5f), 0);  // the shank stays

  // Jewelry Save: cost, part name and item code typed.
  ASSERT_TRUE(menu_command(run->pid(), "Jewelry", "Save...")) << run->log();
  const auto save = shown_titled(run->pid(), "Jewerly Save");
  ASSERT_TRUE(save) << run->log();
  wait_quiet(run->pid());
  const std::vector<std::string> column = {"Cost", "Part name", "Item lookup code"};
  ASSERT_TRUE(type_into(*save, "Cost", "12.5", column));
  ASSERT_TRUE(type_into(*save, "Part name", "gui ring", column));
  ASSERT_TRUE(type_into(*save, "Item lookup code", "GR1", column));
  shot("save-fields");
  press(save->id, XK_Return);
  const auto store = shown_titled(run->pid(), "Object library");
  ASSERT_TRUE(store) << run->log();
  wait_quiet(run->pid());
  shot("save-store");
  click_label(store->id, *store->label("OK", true));
  ASSERT_TRUE(g_x->wait_gone(store->id, 30)) << run->log();
  wait_quiet(run->pid());
  EXPECT_TRUE(answer_boxes(run->pid(), "OK", 2).empty()) << "a message came";
  EXPECT_TRUE(fs::exists(jewels / "gui ring.rv"));
  std::vector<std::string> names;
  EXPECT_EQ(catalog_count("SELECT description FROM Item WHERE itemlookupcode = 'GR1'", &names), 1);
  EXPECT_EQ(names, std::vector<std::string>{"gui ring"});
  std::vector<std::string> geometry;
  EXPECT_EQ(catalog_count("SELECT geometry FROM tblRVInfo WHERE itemlookupcode = 'GR1' AND type = 'shank'", &geometry),
            1);
  EXPECT_EQ(geometry, std::vector<std::string>{"gui ring"});
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_command_periphery_jewelry_gui_test
