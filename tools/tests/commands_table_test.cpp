#include "tools/commands_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/texts_table.h"

namespace tools_commands_table_test {

namespace {

using commands::CommandRow;

TEST(CommandTable, RowsAreReadByTheirColumnNames) {
  const std::string text =
      "# comment\r\n"
      "symbol\tid\tlevel\tkey\tmenu\tsets\r\n"
      "\r\n"
      "ID_B\t20\t3\tCtrl+B\t&B\\tCtrl+B\t26\r\n"
      "ID_A\t10\n"
      "ID_A2\t10\t\t\t\t*\n";
  std::vector<CommandRow> rows;
  std::string error;
  ASSERT_TRUE(commands::parse_command_table(text, rows, error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 20);
  EXPECT_EQ(rows[0].symbol, "ID_B");
  EXPECT_EQ(rows[0].key, "Ctrl+B");
  EXPECT_EQ(rows[0].menu, "&B\tCtrl+B");
  EXPECT_EQ(rows[0].sets, 2 | 32);
  EXPECT_EQ(rows[1].sets, commands::kAllSets);
  EXPECT_EQ(rows[2].id, 10);

  const std::string header = commands::build_symbols_header(rows);
  EXPECT_NE(header.find("constexpr int ID_B = 20;\n"), std::string::npos);
  EXPECT_NE(header.find("constexpr int ID_A2 = 10;\n"), std::string::npos);
  const std::string cpp = commands::build_cpp_rows(rows);
  EXPECT_NE(cpp.find("{20, \"ID_B\", \"&B\\tCtrl+B\", 34, \"Ctrl+B\"},"), std::string::npos);
  EXPECT_NE(cpp.find("{-1, nullptr, nullptr, 0, nullptr}};"), std::string::npos);
}

TEST(CommandTable, PickAndLevelColumns) {
  const std::string text =
      "id\tsymbol\tno_pick\tpick_level\tselection_level\n"
      "1\tID_OPEN\tx\n"
      "2\tID_FIX\t\tshell\tshell\n"
      "3\tID_UNIT\tx\t\troot\n"
      "4\tID_GAPS\t\tgapsurface\n";
  std::vector<CommandRow> rows;
  std::string error;
  ASSERT_TRUE(commands::parse_command_table(text, rows, error)) << error;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].no_pick);
  EXPECT_FALSE(rows[1].no_pick);
  EXPECT_EQ(rows[1].pick_levels, commands::kLevelShell);
  EXPECT_EQ(rows[2].selection_levels, commands::kLevelRoot);
  EXPECT_EQ(rows[3].pick_levels, commands::kLevelGap | commands::kLevelSurface);
  const std::string header = commands::build_symbols_header(rows);
  EXPECT_NE(header.find("kNoPickCommands[] = {ID_OPEN, ID_UNIT, -1};"), std::string::npos) << header;
  EXPECT_NE(header.find("{ID_FIX, 2},\n    {ID_GAPS, 12},\n    {-1, 0}};\n// The selection"),
            std::string::npos)
      << header;

  for (const char* bad : {"id\tsymbol\tno_pick\n1\tID_A\ty\n",
                          "id\tsymbol\tpick_level\n1\tID_A\tshel\n",
                          "id\tsymbol\tselection_level\n1\tID_A\tSHELL\n"}) {
    EXPECT_FALSE(commands::parse_command_table(bad, rows, error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(CommandTable, MacroColumn) {
  const std::string text =
      "id\tsymbol\tmacro\n"
      "1\tID_VERIFY\tx\n"
      "2\tID_EXIT\n"
      "3\tID_BOX\tx\n";
  std::vector<CommandRow> rows;
  std::string error;
  ASSERT_TRUE(commands::parse_command_table(text, rows, error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].macro);
  EXPECT_FALSE(rows[1].macro);
  const std::string header = commands::build_symbols_header(rows);
  EXPECT_NE(header.find("kMacroCommands[] = {ID_VERIFY, ID_BOX, -1};"), std::string::npos) << header;
  // Without the column the array holds the end mark alone.
  ASSERT_TRUE(commands::parse_command_table("id\tsymbol\n1\tID_A\n", rows, error)) << error;
  EXPECT_NE(commands::build_symbols_header(rows).find("kMacroCommands[] = {-1};"), std::string::npos);
  EXPECT_FALSE(commands::parse_command_table("id\tsymbol\tmacro\n1\tID_A\ty\n", rows, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(CommandTable, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no column names"},
      {"id\tmenu\n", "line 1: the columns id and symbol are required"},
      {"id\tsymbol\tid\n", "line 1: column \"id\" named twice"},
      {"id\tsymbol\n-1\tID_X\n", "line 2: bad id \"-1\""},
      {"id\tsymbol\n1x\tID_X\n", "line 2: bad id \"1x\""},
      {"id\tsymbol\n\tID_X\n", "line 2: bad id \"\""},
      {"id\tsymbol\n1\t9X\n", "line 2: bad symbol \"9X\""},
      {"id\tsymbol\n1\tID_X\n2\tID_X\n", "line 3: symbol ID_X given twice"},
      {"id\tsymbol\tsets\n1\tID_X\t7\n", "line 2: bad sets \"7\""},
      {"id\tsymbol\tkey\n1\tID_X\tCtrl N\n", "line 2: bad key \"Ctrl N\""},
      {"id\tsymbol\tmenu\n1\tID_X\ta\\q\n", "line 2: bad escape in the menu text"},
      {"id\tsymbol\n1\tID_X\tx\n", "line 2: more cells than columns"},
  };
  for (const Case& c : cases) {
    std::vector<CommandRow> rows;
    std::string error;
    EXPECT_FALSE(commands::parse_command_table(c.text, rows, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(rows.empty());
  }
}

TEST(CommandTable, MenuTextsJoinTheMenuTableUnlessItHasTheKey) {
  texts::TextTables tables;
  tables.menu.push_back({0, "MENU_File", "&File"});
  tables.menu.push_back({57601, "ID_FILE_OPEN", "&Open it"});
  std::vector<CommandRow> rows(3);
  rows[0] = {57601, "ID_FILE_OPEN", commands::kAllSets, "", "&Open..."};
  rows[1] = {57600, "ID_FILE_NEW", commands::kAllSets, "", "&New"};
  rows[2] = {20053, "ID_VIEW_BOXMODE", commands::kAllSets, "", ""};
  texts::add_command_menu_rows(rows, tables);
  ASSERT_EQ(tables.menu.size(), 3u);
  EXPECT_EQ(tables.menu[1].text, "&Open it");
  EXPECT_EQ(tables.menu[2].key, "ID_FILE_NEW");
  EXPECT_EQ(tables.menu[2].id, 57600);
}

}  // namespace

}  // namespace tools_commands_table_test
