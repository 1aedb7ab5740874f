#include "tools/texts_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tools_texts_table_test {

namespace {

TEST(TextsTable, ParsesTheFourTables) {
  const std::string table =
      "# comment\r\n"
      "\r\n"
      "menu\t57600\tID_FILE_NEW\t&New\\tCtrl+N\r\n"
      "command\t20348\tID_VIEW_GRID\tToggle grid\\nGrid\n"
      "message\t40673\tIDS_NOCLOSE\tCannot close.\n"
      "message\t40674\tIDS_EMPTY\t\n"
      "message\t40675\tIDS_CR\ta\\r\\nb\\\\c\n"
      "dialog\t10068\tIDD_ABOUTBOX\tAbout\n"
      "item\t1\tIDOK\tOK\n"
      "item\t31639\tIDC_MEM\tMemory \"free\"\n"
      "dialog\t10069\tIDD_OTHER\tOther\n";
  texts::TextTables t;
  std::string error;
  ASSERT_TRUE(texts::parse_text_table(table, t, error)) << error;
  ASSERT_EQ(t.menu.size(), 1u);
  EXPECT_EQ(t.menu[0].text, "&New\tCtrl+N");
  ASSERT_EQ(t.command.size(), 1u);
  EXPECT_EQ(t.command[0].text, "Toggle grid\nGrid");
  ASSERT_EQ(t.message.size(), 3u);
  EXPECT_EQ(t.message[1].text, "");
  EXPECT_EQ(t.message[2].text, "a\r\nb\\c");
  ASSERT_EQ(t.dialogs.size(), 2u);
  ASSERT_EQ(t.dialogs[0].items.size(), 3u);
  EXPECT_EQ(t.dialogs[0].items[0].id, 10068);
  EXPECT_EQ(t.dialogs[0].items[0].key, "IDD_ABOUTBOX");
  EXPECT_EQ(t.dialogs[0].items[0].text, "About");
  EXPECT_EQ(t.dialogs[0].items[2].text, "Memory \"free\"");
  EXPECT_EQ(t.dialogs[1].items.size(), 1u);

  const std::string lng = texts::build_language_file(t, "0409", "English");
  EXPECT_EQ(lng,
            "RVLANGUAGE 5.2 0409 English\n"
            "// Generated from data/texts.tsv by tools/texts_build. Do not edit.\n"
            "SET MENUSTRINGS\nID_FILE_NEW \"&New\\tCtrl+N\"\nENDSET\n"
            "SET COMMANDSTRINGS\nID_VIEW_GRID \"Toggle grid\\nGrid\"\nENDSET\n"
            "SET DIALOGSTRINGS\nDIALOG IDD_ABOUTBOX\nIDD_ABOUTBOX \"About\"\nIDOK \"OK\"\n"
            "ENDDIALOG\nDIALOG IDD_OTHER\nIDD_OTHER \"Other\"\nENDDIALOG\nENDSET\n"
            "SET MESSAGESTRINGS\nIDS_NOCLOSE \"Cannot close.\"\nIDS_EMPTY \"\"\nENDSET\n");

  const std::string rows = texts::build_cpp_rows(t);
  EXPECT_NE(rows.find("{57600, \"ID_FILE_NEW\", \"&New\\tCtrl+N\"}"), std::string::npos);
  EXPECT_NE(rows.find("{40675, \"IDS_CR\", \"a\\r\\nb\\\\c\"}"), std::string::npos);
  EXPECT_NE(rows.find("{31639, \"IDC_MEM\", \"Memory \\\"free\\\"\"}"), std::string::npos);
  EXPECT_NE(rows.find("{10068, \"IDD_ABOUTBOX\", 0, 3},\n    {10069, \"IDD_OTHER\", 3, 1},"),
            std::string::npos);
}

TEST(TextsTable, RefusesBadTables) {
  struct Case {
    const char* table;
    const char* error;
  };
  const Case cases[] = {
      {"message\t1\tIDS_A\n", "line 1: a row has four cells: kind, id, key, text"},
      {"message\t1\tIDS_A\tx\ty\n", "line 1: a row has four cells: kind, id, key, text"},
      {"#\nlabel\t1\tIDS_A\tx\n", "line 2: unknown kind \"label\""},
      {"message\t-1\tIDS_A\tx\n", "line 1: the id must be 0 to 2147483647"},
      {"message\t1x\tIDS_A\tx\n", "line 1: the id must be 0 to 2147483647"},
      {"message\t2147483648\tIDS_A\tx\n", "line 1: the id must be 0 to 2147483647"},
      {"message\t1\t\tx\n", "line 1: empty key"},
      {"message\t1\tIDS A\tx\n", "line 1: a key holds no blank, control character or double quote"},
      {"message\t1\tIDS\"A\tx\n",
       "line 1: a key holds no blank, control character or double quote"},
      {"message\t1\tENDSET_X\tx\n", "line 1: a key must not begin with ENDSET, ENDDIALOG or //"},
      {"message\t1\tIDS_A\tx\\q\n", "line 1: bad escape in the text of IDS_A"},
      {"message\t1\tIDS_A\tx\\\n", "line 1: bad escape in the text of IDS_A"},
      {"message\t1\tIDS_A\tx\nmessage\t2\tIDS_A\ty\n", "line 2: key IDS_A given twice"},
      {"item\t1\tIDOK\tOK\n", "line 1: an item row needs a dialog row above it"},
      {"dialog\t5\tIDD_A\tA\nitem\t1\tIDD_A\tx\n", "line 2: key IDD_A given twice"},
      {"dialog\t5\tIDD_A\tA\ndialog\t5\tIDD_B\tB\n", "line 2: dialog IDD_B (5) given twice"},
  };
  for (const Case& c : cases) {
    texts::TextTables t;
    std::string error;
    EXPECT_FALSE(texts::parse_text_table(c.table, t, error)) << c.table;
    EXPECT_EQ(error, c.error) << c.table;
  }
  // The same key in different tables, and the same id twice, are fine.
  texts::TextTables t;
  std::string error;
  EXPECT_TRUE(texts::parse_text_table(
      "menu\t1\tID_A\tx\ncommand\t1\tID_A\ty\nmenu\t1\tID_B\tz\n"
      "dialog\t5\tIDD_A\tA\nitem\t1\tIDOK\tOK\ndialog\t6\tIDD_B\tB\nitem\t1\tIDOK\tOK\n",
      t, error))
      << error;
}

}  // namespace

}  // namespace tools_texts_table_test
