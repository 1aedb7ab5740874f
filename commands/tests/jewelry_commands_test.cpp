// The jewelry parts on the program's document with a SQLite catalogue:
// settings follow the shank they sit on, a part that does not open leaves
// the ring as it was, and Save keeps both catalogue rows or none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/jewelry_db.h"
#include "app/jewelry_dialog_hooks.h"
#include "app/object_library_dialog.h"
#include "app/tests/jewelry_catalog_fixture.h"
#include "commands/jewelry_commands.h"
#include "commands/tests/document_command_fixture.h"
#include "core/finders.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "model/model_buffer.h"
#include "model/ops/tests/box_stl.h"
#include "transform/model_utils.h"

namespace commands_jewelry_commands_test {

namespace fs = std::filesystem;

// A box [0, 1] x [0, 1] x [0, h] as a text STL solid of that name.
void write_box(const fs::path& p, const std::string& name, float h) {
  fs::create_directories(p.parent_path());
  box_stl::write_text_stl(p, box_stl::box_triangles({0, 0, 0}, {1, 1, h}), name);
}

int g_redraws = 0;
JewelrySaveFields g_save;
fs::path g_store_folder;
int g_stores = 0;

class JewelryCommandsTest : public DocumentCommandTest {
 protected:
  JewelryCommandsTest() : DocumentCommandTest("jewelry_commands", {}) {}
  void SetUp() override {
    DocumentCommandTest::SetUp();
    // unixODBC keeps what it read of the ini file for the process: one file
    // naming one database for all the tests of this process (outside the
    // temporary folder each test sets).
    const fs::path odbc = fs::path("/tmp") / ("rv_jewelry_commands_" + std::to_string(getpid()));
    if (!use_test_catalog(odbc, odbc / "catalog.db")) GTEST_SKIP() << "no SQLite ODBC driver";
    jewels_ = dir_ / "jewels";
    write_box(jewels_ / "sh5" / "shank.stl", "shank", 5);
    write_box(jewels_ / "sh8" / "shank.stl", "shank", 8);
    write_box(jewels_ / "se1" / "setting.stl", "setting", 1);
    write_box(dir_ / "outside.stl", "shank", 1);
    std::vector<std::string> sql = jewelry_catalog_tables();
    for (const char* row : {"INSERT INTO Item VALUES ('Shank 5','10','SH5','0','0','5')",
                            "INSERT INTO tblRVInfo VALUES ('SH5','shank','sh5\\shank.stl')",
                            "INSERT INTO tblComponents VALUES ('SH5','0','0','5')",
                            "INSERT INTO tblRVInfo VALUES ('SH8','shank','sh8/shank.stl')",
                            "INSERT INTO tblComponents VALUES ('SH8','0','0','8')",
                            "INSERT INTO tblRVInfo VALUES ('SE1','setting','se1\\setting.stl')",
                            "INSERT INTO tblComponents VALUES ('SE1','0','0','2')",
                            "INSERT INTO tblRVInfo VALUES ('BAD','shank','sh5\\missing.stl')",
                            "INSERT INTO tblComponents VALUES ('BAD','0','0','20')",
                            "INSERT INTO tblRVInfo VALUES ('OUT','shank','..\\outside.stl')",
                            "INSERT INTO tblComponents VALUES ('OUT','0','0','1')"})
      sql.push_back(row);
    ASSERT_TRUE(catalog_execute(sql));
    g_switches.jewelry_model_folder = jewels_;
    set_doc_dialogs(&dialogs_);
    g_redraws = 0;
    doc_view_hooks().redraw_all_views = [](const char*) { ++g_redraws; };
    placements_reset();
  }
  void TearDown() override {
    g_switches.jewelry_model_folder.clear();
    set_doc_dialogs(nullptr);
    doc_view_hooks().redraw_all_views = nullptr;
    jewelry_dialog_hooks_reset();
    object_library_hooks() = {};
    last_library_folder().clear();
    set_objlib_dir("");
    placements_reset();
    unsetenv("ODBCINI");
    std::error_code ec;
    fs::remove_all(fs::path("/tmp") / ("rv_jewelry_commands_" + std::to_string(getpid())), ec);
    model_release_meshes();
    DocumentCommandTest::TearDown();
  }
  // The top-level objects of that name: their count and the first one's
  // box bottom.
  static int count_named(const std::string& name, float* bottom = nullptr) {
    int n = 0;
    if (!model_buffer) return 0;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      const char* rn = get_record_name(c);
      if (rn && name == rn) {
        float box[6];
        if (n++ == 0 && bottom && record_box(c, box)) *bottom = box[2];
      }
      return true;
    });
    return n;
  }
  static float bottom_of(const std::string& name) {
    float z = -999;
    count_named(name, &z);
    return z;
  }
  MillimetreUnitsDialogs dialogs_;
  fs::path jewels_;
};

TEST_F(JewelryCommandsTest, SettingFollowsTheShankItSitsOn) {
  doc_->StartJewelry();
  doc_->DoJewelryShank(1, "SH5");
  ASSERT_EQ(count_named("shank"), 1);
  doc_->DoJewelrySetting(1, "SE1");
  ASSERT_EQ(count_named("setting"), 1);
  EXPECT_NEAR(bottom_of("setting"), 5, 1e-4);
  doc_->DoJewelryShank(1, "SH8");
  EXPECT_EQ(count_named("shank"), 1);
  EXPECT_NEAR(bottom_of("shank"), 0, 1e-4);
  EXPECT_NEAR(bottom_of("setting"), 8, 1e-4);  // not 13
  EXPECT_TRUE(doc_->IsModified());
  // A new setting takes the old one's place, on the same shank.
  doc_->DoJewelrySetting(1, "SE1");
  EXPECT_EQ(count_named("setting"), 1);
  EXPECT_NEAR(bottom_of("setting"), 8, 1e-4);
  // Start Jewelry: the placements back to identity.
  doc_->SetModifiedFlag(0);
  doc_->StartJewelry();
  doc_->DoJewelrySetting(1, "SE1");
  EXPECT_NEAR(bottom_of("setting"), 0, 1e-4);
}

TEST_F(JewelryCommandsTest, PartThatDoesNotOpenKeepsTheOldPartAndMarksNothing) {
  doc_->StartJewelry();
  doc_->DoJewelryShank(1, "SH5");
  doc_->DoJewelrySetting(1, "SE1");
  doc_->SetModifiedFlag(0);
  g_boxes.clear();
  doc_->DoJewelryShank(1, "BAD");
  EXPECT_EQ(count_named("shank"), 1);
  EXPECT_NEAR(bottom_of("setting"), 5, 1e-4);
  EXPECT_FALSE(doc_->IsModified());
  // The shank placement stayed that of SH5: SH8 moves the setting by 3.
  doc_->DoJewelryShank(1, "SH8");
  EXPECT_NEAR(bottom_of("setting"), 8, 1e-4);
}

TEST_F(JewelryCommandsTest, CodeWithoutCatalogueRowChangesNothingNotEvenARedraw) {
  doc_->StartJewelry();
  g_redraws = 0;
  for (const char* code : {"", "NONE", "SH5' OR '1'='1"}) doc_->DoJewelryShank(1, code);
  EXPECT_EQ(g_redraws, 0);
  EXPECT_EQ(count_named("shank"), 0);
}

TEST_F(JewelryCommandsTest, GeometryOutsideTheJewelryFolderIsRefused) {
  doc_->StartJewelry();
  g_boxes.clear();
  const std::size_t opened = opened_document_paths().size();
  doc_->DoJewelryShank(1, "OUT");
  EXPECT_EQ(opened_document_paths().size(), opened);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("outside the jewelry model folder"), std::string::npos);
}

TEST_F(JewelryCommandsTest, ReplacingAMissingPartTouchesNothing) {
  doc_->StartJewelry();
  doc_->DoJewelrySetting(1, "SE1");
  doc_->SetModifiedFlag(0);
  EXPECT_EQ(doc_->ReplaceJewelryPart("shank"), 1);
  EXPECT_EQ(count_named("setting"), 1);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(doc_->ReplaceJewelryPart("setting"), 1);
  EXPECT_EQ(count_named("setting"), 0);
  EXPECT_TRUE(doc_->IsModified());
}

class JewelrySaveTest : public JewelryCommandsTest {
 protected:
  void SetUp() override {
    JewelryCommandsTest::SetUp();
    if (IsSkipped()) return;
    g_save = {};
    g_save.part_name = "ring 'A'";
    g_save.part_type = 1;
    g_save.item_lookup_code = "SE'2";
    g_save.cost = "12.5";
    g_save.x = "0";
    g_save.y = " 1.5";
    g_save.z = "2";
    g_stores = 0;
    g_store_folder = jewels_ / "settings" / "gold";
    jewelry_dialog_hooks().CJewelrySaveDlg = [](JewelrySaveFields* f) {
      *f = g_save;
      return 1;
    };
    object_library_hooks().run_jewelry_store = [](const std::string& name) {
      EXPECT_EQ(name, g_save.part_name);
      EXPECT_EQ(get_objlib_dir(), g_switches.jewelry_model_folder);
      ++g_stores;
      last_library_folder() = g_store_folder;
      return 1;
    };
    set_objlib_dir((dir_ / "objlib").c_str());
    doc_->DoJewelryShank(1, "SH5");
  }
};

TEST_F(JewelrySaveTest, SaveWritesBothRowsAndSetsTheLibraryFolderBack) {
  EXPECT_TRUE(jewelry_save_enabled());
  OnJewelrySave();
  EXPECT_EQ(g_stores, 1);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
  std::vector<std::string> geometry;
  EXPECT_EQ(catalog_count("SELECT geometry FROM tblRVInfo WHERE itemlookupcode = 'SE''2' AND type = 'setting'",
                          &geometry),
            1);
  EXPECT_EQ(geometry, std::vector<std::string>{"settings\\gold\\ring 'A'"});
  std::vector<std::string> y;
  EXPECT_EQ(catalog_count("SELECT y FROM Item WHERE description = 'ring ''A''' AND itemlookupcode = 'SE''2'", &y), 1);
  ASSERT_EQ(y.size(), 1u);
  EXPECT_EQ(jewelry_number(y[0]), 1.5);
  EXPECT_EQ(get_objlib_dir(), dir_ / "objlib");
}

TEST_F(JewelrySaveTest, FailedFirstInsertWritesNoInfoRow) {
  ASSERT_TRUE(catalog_execute({"DROP TABLE Item"}));
  OnJewelrySave();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("ExecuteSQL failed with code ", 0), 0u) << g_boxes[0];
  EXPECT_EQ(catalog_count("SELECT * FROM tblRVInfo WHERE itemlookupcode = 'SE''2'"), 0);
}

TEST_F(JewelrySaveTest, NumbersAreCheckedBeforeAnythingIsStored) {
  g_save.x = "1' , '2";
  OnJewelrySave();
  EXPECT_EQ(g_stores, 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("is not a number"), std::string::npos);
  EXPECT_EQ(catalog_count("SELECT * FROM Item WHERE itemlookupcode = 'SE''2'"), 0);
}

TEST_F(JewelryCommandsTest, SelectCommandsNeedTheirDialogAndPassItsText) {
  EXPECT_FALSE(jewelry_select_enabled());
  jewelry_dialog_hooks().CJewelryStringDlg = [](std::string* code) {
    *code = "SH5";
    return 0;  // Cancel passes the text as well
  };
  EXPECT_TRUE(jewelry_select_enabled());
  OnJewelryShank();
  EXPECT_EQ(count_named("shank"), 1);
  macro_recording = 1;
  EXPECT_FALSE(jewelry_select_enabled());
  EXPECT_FALSE(jewelry_idle_enabled());
  macro_recording = 0;
  EXPECT_FALSE(jewelry_order_enabled());
  jewelry_dialog_hooks().CJewelryOrderDlg = [](const JewelryOrderTexts&) { return 1; };
  EXPECT_FALSE(jewelry_order_enabled());
  doc_->m_strJewelryItems[CShellDoc::kJewelryStone] = "S1;10;";
  EXPECT_TRUE(jewelry_order_enabled());
}

// The library's answer during Build: the item files per type, OK or
// Cancel; the question about other parts answered No.
std::vector<std::string> g_picks;
class JewelryBuildTest : public JewelryCommandsTest {
 protected:
  void services(ShellServices& s) override {
    JewelryCommandsTest::services(s);
    s.msg_box_yes_no = [](const char*) { return 0; };
  }
};

TEST_F(JewelryBuildTest, BuildCollectsTheChosenItemsAndPlacesThem) {
  // The library items are the catalogue's models; their Item rows give the
  // prices and offsets.
  for (const char* sql : {"INSERT INTO Item VALUES ('Setting 1','20','SE1','0','0','2')",
                          "UPDATE tblRVInfo SET geometry = 'se1\\setting' WHERE itemlookupcode = 'SE1'",
                          "UPDATE tblRVInfo SET geometry = 'sh5\\shank' WHERE itemlookupcode = 'SH5'"})
    ASSERT_TRUE(catalog_execute({sql}));
  for (const char* name : {"sh5/shank", "se1/setting"})
    std::ofstream(jewels_ / (std::string(name) + ".dct")) << "model " << fs::path(name).filename().string() << ".stl\n";
  set_objlib_dir(jewels_.c_str());
  g_picks.clear();
  object_library_hooks().run_read = [](int flag, const std::string& text, std::vector<std::string>* items) {
    EXPECT_EQ(flag, 1);
    g_picks.push_back(text);
    const fs::path root = get_objlib_dir();
    if (g_picks.size() == 1) *items = {(root / "sh5" / "shank.dct").string()};
    else if (g_picks.size() == 2) *items = {(root / "se1" / "setting.dct").string()};
    else return 0;  // Cancel at the stones
    return 1;
  };
  doc_->StartJewelry();
  doc_->m_strJewelryItems[CShellDoc::kJewelryOther] = "old";
  doc_->OnJewelryBuild();
  ASSERT_EQ(g_picks.size(), 3u);
  EXPECT_EQ(g_picks[0], "SH5;sh5\\shank;");
  EXPECT_EQ(g_picks[1], "SE1;se1\\setting;");
  EXPECT_EQ(doc_->m_strJewelryItems[CShellDoc::kJewelryShank], "SH5;10;");
  EXPECT_EQ(doc_->m_strJewelryItems[CShellDoc::kJewelrySetting], "SE1;20;");
  EXPECT_EQ(doc_->m_strJewelryItems[CShellDoc::kJewelryOther], "");
  // The setting sits on the shank by the shank's Item offset.
  EXPECT_NEAR(bottom_of("setting"), 5, 1e-4);
}

// The answer to "Remove also the .rv geometry file from the HDD?".
int g_remove_model = 0;
std::vector<std::string> g_questions;
class JewelryDeleteTest : public JewelryCommandsTest {
 protected:
  void services(ShellServices& s) override {
    JewelryCommandsTest::services(s);
    s.msg_box_yes_no = [](const char* text) {
      g_questions.push_back(text);
      return g_remove_model;
    };
  }
};

TEST_F(JewelryDeleteTest, DeleteRemovesTheRowsAndFilesOfEachPickedItem) {
  ASSERT_TRUE(catalog_execute({"INSERT INTO Item VALUES ('Setting 1','20','SE1','0','0','2')",
                               "UPDATE tblRVInfo SET geometry = 'se1\\setting' WHERE itemlookupcode = 'SE1'",
                               "UPDATE tblRVInfo SET geometry = 'sh5\\shank' WHERE itemlookupcode = 'SH5'"}));
  for (const char* name : {"se1/setting", "sh5/shank"})
    for (const char* ext : {".rv", ".bmp", ".dct"}) std::ofstream(jewels_ / (std::string(name) + ext)) << "x";
  object_library_hooks().run_jewelry_delete = [](std::vector<std::string>* items) {
    const fs::path root = g_switches.jewelry_model_folder;
    *items = {(root / "se1" / "setting.dct").string(), (root / "sh5" / "shank.dct").string()};
    return 1;
  };
  g_questions.clear();
  g_remove_model = 0;
  EXPECT_TRUE(jewelry_idle_enabled());
  OnJewelryDelete();
  EXPECT_EQ(g_questions, (std::vector<std::string>{"Remove also the .rv geometry file from the HDD?",
                                                   "Remove also the .rv geometry file from the HDD?"}));
  EXPECT_EQ(catalog_count("SELECT * FROM Item WHERE itemlookupcode IN ('SE1', 'SH5')"), 0);
  EXPECT_EQ(catalog_count("SELECT * FROM tblRVInfo WHERE itemlookupcode IN ('SE1', 'SH5')"), 0);
  EXPECT_EQ(catalog_count("SELECT * FROM tblComponents WHERE itemlookupcode IN ('SE1', 'SH5')"), 0);
  EXPECT_EQ(catalog_count("SELECT * FROM tblRVInfo"), 3);  // the other parts stay
  for (const char* name : {"se1/setting", "sh5/shank"}) {
    EXPECT_FALSE(fs::exists(jewels_ / (std::string(name) + ".bmp")));
    EXPECT_FALSE(fs::exists(jewels_ / (std::string(name) + ".dct")));
    EXPECT_TRUE(fs::exists(jewels_ / (std::string(name) + ".rv")));  // answered No
  }
}

TEST_F(JewelryCommandsTest, OrderShowsTheCollectedListsThenSaysItSendsNothing) {
  static JewelryOrderTexts shown;
  jewelry_dialog_hooks().CJewelryOrderDlg = [](const JewelryOrderTexts& items) {
    shown = items;
    return 1;
  };
  doc_->m_strJewelryItems[CShellDoc::kJewelryShank] = "SH5;10;";
  doc_->m_strJewelryItems[CShellDoc::kJewelryStone] = "S1;12;";
  OnJewelryOrder();
  EXPECT_EQ(shown.ring, "SH5;10;");
  EXPECT_EQ(shown.setting, "");
  EXPECT_EQ(shown.stone, "S1;12;");
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Sorry, we have not yet implemented the\ndatabase connection for "
                                              "Jewelry Order."});
}

TEST_F(JewelryCommandsTest, TextureCodeWithoutRowChangesNothing) {
  g_redraws = 0;
  doc_->DoJewelryBackground(0, "NONE");
  doc_->DoJewelryEnvironment(0, "NONE' OR '1'='1");
  EXPECT_EQ(g_redraws, 0);
}

}  // namespace commands_jewelry_commands_test
