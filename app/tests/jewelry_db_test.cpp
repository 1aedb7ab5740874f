// The jewelry catalogue on a SQLite data source named through ODBCINI: the
// lists and lookups, quoted values taken as values, Save's rows kept
// together or not at all, and the geometry paths kept below the jewelry
// model folder.
#include "app/jewelry_db.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/jewelry_catalog_fixture.h"
#include "model/temp_files.h"
#include "transform/model_utils.h"

namespace app_jewelry_db_test {

namespace fs = std::filesystem;

class JewelryCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rv_jewelry_db_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    if (!use_test_catalog(dir_, dir_ / "catalog.db")) GTEST_SKIP() << "no SQLite ODBC driver";
    std::vector<std::string> sql = jewelry_catalog_tables();
    for (const char* row : {
             "INSERT INTO Item VALUES ('Stone one','10','S1','0','0','1')",
             "INSERT INTO Item VALUES ('Stone two','12','S2','0','0','2')",
             "INSERT INTO Item VALUES ('Ring','99','R1','0','0','5')",
             "INSERT INTO Item VALUES ('Irish ring','50','O''Brien','0','0','3')",
             "INSERT INTO tblRVInfo VALUES ('S1','stone','stones\\s1.stl')",
             "INSERT INTO tblRVInfo VALUES ('S2','stone','stones\\s2.stl')",
             "INSERT INTO tblRVInfo VALUES ('S3','stone','stones\\s3.stl')",  // no Item row
             "INSERT INTO tblRVInfo VALUES ('R1','shank','rings\\r1.stl')",
             "INSERT INTO tblRVInfo VALUES ('O''Brien','shank','rings\\obrien.stl')",
             "INSERT INTO tblRVInfo VALUES ('NC','shank','rings\\nc.stl')",
             "INSERT INTO tblComponents VALUES ('R1','0','0','4')",
             "INSERT INTO tblComponents VALUES ('R1','1','2','5')",
             "INSERT INTO tblComponents VALUES ('O''Brien','0.5','0','7.25')",
             "INSERT INTO tblTextures VALUES ('GOLD','C:\\tex\\gold.bmp')"})
      sql.push_back(row);
    ASSERT_TRUE(catalog_execute(sql));
    setenv("RV_HOMEDIR", dir_.c_str(), 1);
    ASSERT_EQ(syslog_open(), 1);
    placements_reset();
  }
  void TearDown() override {
    syslog_close();
    unsetenv("RV_HOMEDIR");
    unsetenv("ODBCINI");
    placements_reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string log() const {
    std::ifstream in(dir_ / "RVsystem.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  JewelryCatalog db_;
};

TEST_F(JewelryCatalogTest, ListOfATypeHasASeparatorAfterEveryValue) {
  std::string list = "old";
  EXPECT_EQ(db_.GetJewelryValues1("stone", &list), 1);
  EXPECT_EQ(list, "S1;stones\\s1.stl;S2;stones\\s2.stl;");
  EXPECT_EQ(db_.GetJewelryValues1("setting", &list), 1);
  EXPECT_EQ(list, "");
  const std::string trace = log();
  EXPECT_NE(trace.find("Into GetJewelryValues1, no trace defined\n"), std::string::npos);
  EXPECT_NE(trace.find("Ok jewelry_db.OpenEx( _T(\"DSN=trinketdb;\"));\n"), std::string::npos);
  EXPECT_NE(trace.find("Ok jewelryset.Open(CRecordset::dynaset, strCmd)\n"), std::string::npos);
}

TEST_F(JewelryCatalogTest, QuotesInValuesAreValuesNotStatementText) {
  std::string list = "old";
  EXPECT_EQ(db_.GetJewelryValues1("stone' OR '1'='1", &list), 1);
  EXPECT_EQ(list, "");
  std::string geometry;
  EXPECT_EQ(db_.GetJewelryValues2("O'Brien", &geometry), 1);
  EXPECT_EQ(geometry, "rings\\obrien.stl");
  float t[3];
  pending_translation(t);
  EXPECT_FLOAT_EQ(t[0], 0.5f);
  EXPECT_FLOAT_EQ(t[2], 7.25f);
  EXPECT_EQ(db_.GetJewelryValues2("x' OR '1'='1", &geometry), 0);
  EXPECT_EQ(geometry, "");
}

TEST_F(JewelryCatalogTest, ItemOffsetIsTheLastComponentRow) {
  std::string geometry;
  EXPECT_EQ(db_.GetJewelryValues2("R1", &geometry), 1);
  EXPECT_EQ(geometry, "rings\\r1.stl");
  float t[3];
  pending_translation(t);
  EXPECT_FLOAT_EQ(t[0], 1);
  EXPECT_FLOAT_EQ(t[1], 2);
  EXPECT_FLOAT_EQ(t[2], 5);
  EXPECT_NE(log().find("Succeeded, Out GetJewelryValues2\n"), std::string::npos);
}

TEST_F(JewelryCatalogTest, CodeWithoutComponentRowsGivesNothingAndLeavesTheInfoTableUnread) {
  std::string geometry = "old";
  EXPECT_EQ(db_.GetJewelryValues2("NC", &geometry), 0);
  EXPECT_EQ(geometry, "");
  const std::string trace = log();
  EXPECT_NE(trace.find("Failed 1, Out GetJewelryValues2\n"), std::string::npos);
  EXPECT_EQ(trace.find("tblRVInfo"), std::string::npos) << trace;
}

// unixODBC keeps what it read of the ini files for the process: a data
// source of another name stands for a missing one.
TEST_F(JewelryCatalogTest, MissingDataSourceStillTriesTheSecondQuery) {
  JewelryCatalog missing("DSN=rv_no_such_source;");
  std::string geometry;
  EXPECT_EQ(missing.GetJewelryValues2("R1", &geometry), 0);
  std::string list;
  EXPECT_EQ(missing.GetJewelryValues1("stone", &list), 0);
  const std::string trace = log();
  EXPECT_NE(trace.find("Failed jewelry_db.OpenEx( _T(\"DSN=rv_no_such_source;\"));\n"), std::string::npos);
  EXPECT_NE(trace.find("Failed 3, Out GetJewelryValues2\n"), std::string::npos);
  std::size_t calls = 0;
  for (std::size_t at = trace.find("Call jewelry_db.OpenEx"); at != std::string::npos;
       at = trace.find("Call jewelry_db.OpenEx", at + 1))
    ++calls;
  EXPECT_EQ(calls, 3u);
}

TEST_F(JewelryCatalogTest, ComponentQueryThatCannotRunStillGivesTheGeometry) {
  ASSERT_TRUE(catalog_execute({"DROP TABLE tblComponents"}));
  set_pending_translation(0, 0, 9);
  std::string geometry;
  EXPECT_EQ(db_.GetJewelryValues2("R1", &geometry), 1);
  EXPECT_EQ(geometry, "rings\\r1.stl");
  float t[3];
  pending_translation(t);
  EXPECT_FLOAT_EQ(t[2], 9);  // no offset read
  EXPECT_NE(log().find("Failed jewelryset.Open(CRecordset::dynaset, strCmd)\n"), std::string::npos);
}

TEST_F(JewelryCatalogTest, TextureFileOfACode) {
  std::string texture;
  EXPECT_EQ(db_.GetJewelryValues3("GOLD", &texture), 1);
  EXPECT_EQ(texture, "C:\\tex\\gold.bmp");
  EXPECT_NE(log().find("Texture file:C:\\tex\\gold.bmp\n"), std::string::npos);
  EXPECT_EQ(db_.GetJewelryValues3("SILVER", &texture), 0);
  EXPECT_NE(log().find("Failed 2, Out GetJewelryValues3\n"), std::string::npos);
}

JewelryPartRow part(const std::string& code) {
  JewelryPartRow p;
  p.description = "Part 'A'";
  p.price = 12.5;
  p.item_lookup_code = code;
  p.x = 1;
  p.y = 2;
  p.z = 3.5;
  p.type = "setting";
  p.geometry = "settings\\a";
  return p;
}

TEST_F(JewelryCatalogTest, SavedPartHasBothRowsAndIsFoundByItsGeometry) {
  int code = 0;
  std::string why;
  EXPECT_EQ(db_.InsertPart(part("SE'9"), &code, &why), 1) << why;
  std::vector<std::string> types;
  EXPECT_EQ(catalog_count("SELECT type FROM tblRVInfo WHERE itemlookupcode = 'SE''9'", &types), 1);
  EXPECT_EQ(types, std::vector<std::string>{"setting"});
  std::vector<JewelryItemRow> rows;
  EXPECT_EQ(db_.CheckItemData("settings\\a", &rows), 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].item_lookup_code, "SE'9");
  EXPECT_EQ(jewelry_number(rows[0].price), 12.5);
  EXPECT_FLOAT_EQ(rows[0].z, 3.5f);
  EXPECT_EQ(db_.RemoveItemData("settings\\a"), 1);
  EXPECT_EQ(catalog_count("SELECT * FROM Item WHERE itemlookupcode = 'SE''9'"), 0);
  EXPECT_EQ(catalog_count("SELECT * FROM tblRVInfo WHERE itemlookupcode = 'SE''9'"), 0);
  EXPECT_EQ(catalog_count("SELECT * FROM Item"), 4);
}

TEST_F(JewelryCatalogTest, FailedFirstInsertWritesNoInfoRow) {
  ASSERT_TRUE(catalog_execute({"DROP TABLE Item"}));
  int code = 0;
  std::string why;
  EXPECT_EQ(db_.InsertPart(part("SE1"), &code, &why), -1);
  EXPECT_NE(code, 0);
  EXPECT_EQ(catalog_count("SELECT * FROM tblRVInfo WHERE itemlookupcode = 'SE1'"), 0);
}

TEST_F(JewelryCatalogTest, FailedSecondInsertKeepsNoItemRow) {
  ASSERT_TRUE(catalog_execute({"DROP TABLE tblRVInfo"}));
  int code = 0;
  std::string why;
  EXPECT_EQ(db_.InsertPart(part("SE1"), &code, &why), -1);
  EXPECT_EQ(catalog_count("SELECT * FROM Item WHERE itemlookupcode = 'SE1'"), 0);
}

TEST_F(JewelryCatalogTest, NoConnectionIsReportedAsSuch) {
  JewelryCatalog missing("DSN=rv_no_such_source;");
  int code = 0;
  std::string why;
  EXPECT_EQ(missing.InsertPart(part("SE1"), &code, &why), 0);
  EXPECT_FALSE(why.empty());
}

TEST(JewelryNumber, ParsedInTheCLocale) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"", true, 0},      {"  ", true, 0},     {"5", true, 5},     {" -2.5 ", true, -2.5},
               {"+1e2", true, 100}, {"1,5", false, 0},  {"1 2", false, 0},  {"0' OR 1=1", false, 0},
               {"nan", false, 0},  {"inf", false, 0},  {"+-1", false, 0}, {"+", false, 0}};
  for (const Case& c : cases) {
    const auto v = jewelry_number(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v && c.ok) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
}

TEST(JewelryGeometry, BelowTheModelFolderWithEitherSeparator) {
  const fs::path dir = fs::temp_directory_path() / ("rv_jewelry_geo_" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path root = dir / "jewels";
  fs::create_directories(root / "stones");
  fs::create_directories(dir / "outside");
  std::ofstream(root / "stones" / "s1.stl") << "x";
  std::ofstream(root / "stones" / "ring.rv") << "x";
  fs::create_symlink(dir / "outside", root / "link");
  struct Case {
    const char* geometry;
    const char* want;  // relative to root; null: refused
  } cases[] = {{"stones\\s1.stl", "stones/s1.stl"},
               {"stones/s1.stl", "stones/s1.stl"},
               {"stones\\ring", "stones/ring.rv"},  // Save's form: the model beside it
               {"stones\\missing.stl", "stones/missing.stl"},
               {"stones\\..\\stones\\s1.stl", "stones/s1.stl"},
               {"..\\outside\\x.stl", nullptr},
               {"stones\\..\\..\\x.stl", nullptr},
               {"link\\x.stl", nullptr},
               {"C:\\tex\\x.stl", nullptr},
               {"", nullptr}};
  for (const Case& c : cases) {
    const auto p = jewelry_geometry_path(c.geometry, root);
    EXPECT_EQ(p.has_value(), c.want != nullptr) << c.geometry;
    if (p && c.want) {
      EXPECT_EQ(*p, root / c.want) << c.geometry;
    }
  }
  const std::string inside_abs = (root / "stones").string() + "\\s1.stl";
  EXPECT_EQ(jewelry_geometry_path(inside_abs, root), root / "stones" / "s1.stl");
  EXPECT_FALSE(jewelry_geometry_path((dir / "outside").string() + "\\x.stl", root));
  // Without a folder the geometry stands as it is.
  EXPECT_EQ(jewelry_geometry_path("/a/b\\c.stl", fs::path()), fs::path("/a/b/c.stl"));
  EXPECT_EQ(jewelry_geometry_path("a\\c.stl", fs::path()), fs::path("a/c.stl"));
  fs::remove_all(dir);
}

TEST(JewelryGeometry, SavedTextIsRelativeBelowTheModelFolder) {
  EXPECT_EQ(jewelry_geometry_text("/j/rings/gold", "r1", "/j"), "rings\\gold\\r1");
  EXPECT_EQ(jewelry_geometry_text("/j/", "r1", "/j"), "r1");
  EXPECT_EQ(jewelry_geometry_text("/lib/rings/", "r1", "/j"), "/lib/rings\\r1");
  EXPECT_EQ(jewelry_geometry_text("/lib", "r1", ""), "/lib\\r1");
  EXPECT_EQ(jewelry_geometry_path(jewelry_geometry_text("/j/rings", "r1", "/j"), "/j"), fs::path("/j/rings/r1"));
}

}  // namespace app_jewelry_db_test
