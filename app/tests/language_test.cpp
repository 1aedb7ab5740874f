#include "app/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/language_table.h"
#include "core/folder_registry.h"
#include "core/shell.h"
#include "model/io/entity_names.h"

namespace app_language_test {

namespace fs = std::filesystem;

namespace {

// A program folder with an empty "languages" folder, registered as the
// program folder while the test runs.
class LanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rv-lang-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "languages");
    set_system_dir(dir_.c_str());
  }
  void TearDown() override {
    set_system_dir(nullptr);
    shell_services_reset();
    fs::remove_all(dir_);
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / "languages" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A file of one message block under the header "RVLANGUAGE 5.2 <code> x".
  fs::path write_messages(const std::string& name, const std::string& code,
                          const std::string& lines) {
    return write(name, "RVLANGUAGE 5.2 " + code + " x\nSET MESSAGESTRINGS\n" + lines + "ENDSET\n");
  }

  fs::path dir_;
};

TEST_F(LanguageFiles, FrenchFileTranslatesAMessage) {
  write_messages("french040c.lng", "040c", "IDS_NOCLOSE \"A\\nB\"\n");
  CLanguageStrings& strings = language_strings();
  install_language_services();
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  EXPECT_EQ(GetLangText(40673), "A\nB");
  EXPECT_EQ(strings.GetLanguage(), 1036);
  EXPECT_EQ(shell_services().interface_language_id(), 1036);
}

TEST_F(LanguageFiles, HeaderCodeMustMatchExactly) {
  write_messages("french040c.lng", "040C", "IDS_NOCLOSE \"A\"\n");
  CLanguageStrings strings;
  EXPECT_EQ(strings.LoadLanguage(1036), 0);
  EXPECT_STREQ(strings.FindMessageRow(40673)->text(), "Cannot close while calculating.");
  EXPECT_EQ(strings.GetLanguage(), 1033);
}

TEST_F(LanguageFiles, HeadersThatAreRefused) {
  for (const std::string head : {"RVLANGUAGE 5.2 040c", "RVLANGUAGE 5.3 040c x",
                                 "RVLANG 5.2 040c x", "", "RVLANGUAGE  5.2\t040c"}) {
    write("french040c.lng", head + "\nSET MESSAGESTRINGS\nIDS_NOCLOSE \"A\"\nENDSET\n");
    CLanguageStrings strings;
    EXPECT_EQ(strings.LoadLanguage(1036), 0) << head;
    EXPECT_FALSE(strings.FindMessageRow(40673)->translated) << head;
  }
  write("french040c.lng",
        "RVLANGUAGE\t5.2  040c x y\r\nSET MESSAGESTRINGS\nIDS_NOCLOSE \"A\"\nENDSET\n");
  CLanguageStrings strings;
  EXPECT_EQ(strings.LoadLanguage(1036), 1);
}

TEST_F(LanguageFiles, MissingAndEmptyFiles) {
  CLanguageStrings strings;
  EXPECT_EQ(strings.LoadLanguage(1031), 0);
  EXPECT_EQ(strings.GetLanguage(), 1033);
  write("german0407.lng", "");
  EXPECT_EQ(strings.LoadLanguage(1031), 1);
  EXPECT_EQ(strings.GetLanguage(), 1031);
}

TEST_F(LanguageFiles, UnknownIdReadsTheEnglishFile) {
  write_messages("english0409.lng", "0409", "IDS_UNTITLED \"Nameless\"\n");
  CLanguageStrings strings;
  ASSERT_EQ(strings.LoadLanguage(9999), 1);
  EXPECT_EQ(strings.GetLanguage(), 9999);
  EXPECT_STREQ(strings.FindMessageRow(41085)->text(), "Nameless");
  std::string code;
  strings.GetLanguageCode(code);
  EXPECT_EQ(code, "0409");
}

TEST_F(LanguageFiles, TheShippedEnglishFileLoadsAndChangesNoText) {
  fs::copy_file(fs::path(RV_LANG_DIR) / "english0409.lng", dir_ / "languages" / "english0409.lng");
  CLanguageStrings strings;
  ASSERT_EQ(strings.LoadLanguage(1033), 1);
  auto check = [](const LangRow& row) {
    EXPECT_TRUE(row.translated) << row.key;
    EXPECT_EQ(row.translated_text, row.default_text) << row.key;
  };
  for (const BuiltinText& t : builtin_menu_texts()) check(*strings.FindMenuRowByKey(t.key));
  for (const BuiltinText& t : builtin_command_texts()) check(*strings.FindCommandRowByKey(t.key));
  for (const BuiltinText& t : builtin_message_texts()) check(*strings.FindMessageRowByKey(t.key));
  for (const BuiltinDialog& d : builtin_dialogs()) {
    const std::vector<LangRow>* items = strings.FindDialogStrings(d.id);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), d.count);
    for (const LangRow& row : *items) check(row);
  }
}

TEST_F(LanguageFiles, TranslationsMustKeepTheDefaultsConversions) {
  // 40541 "Unable to open the file '%s'.", 40530 "Error saving file '%s'",
  // 40508 "... code = %d".
  struct Case {
    const char* key;
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"IDS_FOPEN_ERROR2", "Impossible d'ouvrir '%s'.", true},
      {"IDS_FOPEN_ERROR2", "'%s' %s", false},
      {"IDS_FOPEN_ERROR2", "%s%n", false},
      {"IDS_FOPEN_ERROR2", "'%d'", false},
      {"IDS_FOPEN_ERROR2", "Impossible", false},
      {"IDS_FOPEN_ERROR2", "100%% '%s'", true},
      {"IDS_FOPEN_ERROR2", "'%5s'", false},
      {"IDS_FOPEN_ERROR2", "'%1$s'", false},
      {"IDS_FOPEN_ERROR2", "50 % sur '%s'", false},
      {"IDS_FOPEN_ERROR2", "'%s' %", false},
      {"IDS_FSAVE_ERROR", "Erreur '%s'", true},
      {"IDS_MSC_ARM_ERR", "Erreur %d", true},
      {"IDS_MSC_ARM_ERR", "Erreur %ld", false},
      {"IDS_MSC_ARM_ERR", "Erreur %*d", false},
      {"IDS_NOCLOSE", "Occupé.", true},
      {"IDS_NOCLOSE", "Occupé %s.", false},
  };
  for (const Case& c : cases) {
    write_messages("french040c.lng", "040c", std::string(c.key) + " \"" + c.text + "\"\n");
    CLanguageStrings strings;
    ASSERT_EQ(strings.LoadLanguage(1036), 1);
    const LangRow* row = strings.FindMessageRowByKey(c.key);
    EXPECT_EQ(row->translated, c.taken) << c.key << " " << c.text;
    EXPECT_STREQ(row->text(), c.taken ? c.text : row->default_text) << c.text;
  }
}

TEST_F(LanguageFiles, CodePageFilesReadAsUtf8) {
  struct Case {
    const char* file;
    int id;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"czech0405.lng", 1029, "Po\xe8\xedt\xe1m \x9a\xe9",
       "Po\xc4\x8d\xc3\xadt\xc3\xa1m \xc5\xa1\xc3\xa9"},
      {"polish0415.lng", 1045,
       "\xb3\xf3"
       "d\x9f",
       "\xc5\x82\xc3\xb3"
       "d\xc5\xba"},
      {"russian0419.lng", 1049, "\xcf\xf0\xe8", "\xd0\x9f\xd1\x80\xd0\xb8"},
      {"turkish041f.lng", 1055, "\xfe\xfd", "\xc5\x9f\xc4\xb1"},
      {"german0407.lng", 1031, "F\xfcr \x80", "F\xc3\xbcr \xe2\x82\xac"},
      // Already UTF-8: taken as it is.
      {"czech0405.lng", 1029, "Po\xc4\x8d\xc3\xadt\xc3\xa1m", "Po\xc4\x8d\xc3\xadt\xc3\xa1m"},
      // A byte the code page leaves undefined.
      {"german0407.lng", 1031,
       "a\x81"
       "b",
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const Case& c : cases) {
    std::string code = std::string(c.file).substr(std::string(c.file).size() - 8, 4);
    write_messages(c.file, code, "IDS_UNTITLED \"" + c.bytes + "\"\n");
    CLanguageStrings strings;
    ASSERT_EQ(strings.LoadLanguage(c.id), 1) << c.file;
    EXPECT_EQ(std::string(strings.FindMessageRow(41085)->text()), c.utf8) << c.file;
    fs::remove(dir_ / "languages" / c.file);
  }
}

TEST_F(LanguageFiles, ReadsBlocksLinesAndDialogs) {
  const fs::path p = write("finnish040b.lng",
                           "\xef\xbb\xbfRVLANGUAGE 5.2 040b Suomi\r\n"
                           "IDS_NOCLOSE \"between blocks\"\r\n"
                           "SET MENUSTRINGS\r\n"
                           "ID_FILE_NEW \"&Uusi\\tCtrl+N\"\r\n"
                           "IDS_UNTITLED \"a message key in the menu block\"\r\n"
                           "ENDSET\r\n"
                           "SET COMMANDSTRINGS\r\n"
                           "// ID_VIEW_GRID \"a comment\"\r\n"
                           "  ID_VIEW_GRID\t \"Ruudukko\\nRuudukko\" trailing words\r\n"
                           "ID_GRID_SETTINGS \"no closing quote\r\n"
                           "ID_CLIPPING_ONOFF_BTN \"\r\n"
                           "ID_VIEW_TB_X no quote at all\r\n"
                           "ENDSET\r\n"
                           "SET OTHERSTRINGS\r\n"
                           "IDS_ABOUT \"in an unknown block\"\r\n"
                           "ENDSET\r\n"
                           "SET DIALOGSTRINGS\r\n"
                           "DIALOG IDD_NOT_THERE\r\n"
                           "IDOK \"skipped\"\r\n"
                           "ENDDIALOG\r\n"
                           "IDOK \"outside a dialog\"\r\n"
                           "DIALOG IDD_ABOUTBOX\r\n"
                           "// a comment\r\n"
                           "IDD_ABOUTBOX \"Tietoja\"\r\n"
                           "IDC_MEM_FREE_STATIC \"Muistia:\"\r\n"
                           "ENDDIALOG\r\n"
                           "ENDSET\r\n"
                           "SET MESSAGESTRINGS\r\n"
                           "IDS_NOT_A_KEY \"x\"\r\n"
                           "IDS_DEFAULT \"\"\r\n"
                           "IDS_EXACT \"D:\\data\\x\"\r\n"
                           "ENDSET\r\n");
  CLanguageStrings strings;
  ASSERT_EQ(strings.ReadLanguageFile(p, "040b"), 1);
  EXPECT_STREQ(strings.FindMenuRow(57600)->text(), "&Uusi\tCtrl+N");
  EXPECT_FALSE(strings.FindMessageRow(40673)->translated);
  EXPECT_FALSE(strings.FindMessageRow(41085)->translated);
  EXPECT_STREQ(strings.FindCommandRow(20348)->text(), "Ruudukko\nRuudukko");
  EXPECT_STREQ(strings.FindCommandRow(20681)->text(), "no closing quote");
  EXPECT_FALSE(strings.FindCommandRow(20684)->translated);
  EXPECT_FALSE(strings.FindCommandRow(20084)->translated);
  EXPECT_FALSE(strings.FindMessageRow(41042)->translated);
  const std::vector<LangRow>* about = strings.FindDialogStrings(10068);
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(CLanguageStrings::FindDialogItem(*about, 10068)->text(), "Tietoja");
  EXPECT_STREQ(CLanguageStrings::FindDialogItem(*about, 31639)->text(), "Muistia:");
  EXPECT_FALSE(CLanguageStrings::FindDialogItem(*about, 1)->translated);
  EXPECT_TRUE(strings.FindMessageRow(40062)->translated);
  EXPECT_STREQ(strings.FindMessageRow(40062)->text(), "");
  // A backslash before any other letter disappears.
  EXPECT_STREQ(strings.FindMessageRow(40094)->text(), "D:datax");
}

TEST_F(LanguageFiles, TranslationsStayOverLaterFiles) {
  write_messages("german0407.lng", "0407",
                 "IDS_NOCLOSE \"Besch\xc3\xa4"
                 "ftigt.\"\nIDS_ABOUT \"Info\"\n");
  write_messages("french040c.lng", "040c", "IDS_ABOUT \"\xc3\x80 propos\"\n");
  CLanguageStrings strings;
  ASSERT_EQ(strings.LoadLanguage(1031), 1);
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  EXPECT_STREQ(strings.FindMessageRow(40673)->text(),
               "Besch\xc3\xa4"
               "ftigt.");
  EXPECT_STREQ(strings.FindMessageRow(41042)->text(), "\xc3\x80 propos");
}

// A file over the size bound is not read at all; a text over the length
// bound keeps its default while the others of the file are read.
TEST_F(LanguageFiles, FilesAndTextsOverTheirBounds) {
  CLanguageStrings strings;
  const std::string big(static_cast<std::size_t>(kLanguageFileMaxBytes), 'x');
  write_messages("french040c.lng", "040c", "IDS_ABOUT \"" + big + "\"\nIDS_NOCLOSE \"A\"\n");
  EXPECT_EQ(strings.LoadLanguage(1036), 0);
  EXPECT_EQ(strings.GetLanguage(), 1033);
  EXPECT_STREQ(strings.FindMessageRow(40673)->text(), "Cannot close while calculating.");

  const std::string longest(kLanguageTextMaxBytes, 'y');
  write_messages("french040c.lng", "040c",
                 "IDS_ABOUT \"" + longest + "z\"\nIDS_NOCLOSE \"A\"\nIDS_ABOUT \"" + longest +
                     "zz\"\n");
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  EXPECT_FALSE(strings.FindMessageRow(41042)->translated);
  EXPECT_STREQ(strings.FindMessageRow(40673)->text(), "A");
  write_messages("french040c.lng", "040c", "IDS_ABOUT \"" + longest + "\"\n");
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  EXPECT_EQ(strings.FindMessageRow(41042)->text(), longest);
}

TEST_F(LanguageFiles, GetLangStringBySelector) {
  write("french040c.lng",
        "RVLANGUAGE 5.2 040c x\nSET MESSAGESTRINGS\nIDS_NOCLOSE \"A\\nB\"\nENDSET\n"
        "SET MENUSTRINGS\nID_HELP_FINDER \"Rubriques\"\nENDSET\n");
  ASSERT_EQ(language_strings().LoadLanguage(1036), 1);
  struct Case {
    int32_t id;
    int selector;
    const char* text;
  };
  const Case cases[] = {
      {40673, 0, "A\nB"},
      {40673, 1, "A\nB"},
      {40673, 2, ""},
      {40673, 3, ""},
      {40673, 4, ""},
      {20348, 0, "Toggle grid on/off\nGrid on/off"},
      {20348, 2, "Toggle grid on/off\nGrid on/off"},
      {20348, 1, ""},
      {57667, 0, "Rubriques"},  // a menu text only
      {57667, 3, "Rubriques"},
      {57667, 2, ""},
      {12345, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    EXPECT_EQ(GetLangString(out, c.id, c.selector), c.text) << c.id << " " << c.selector;
    EXPECT_EQ(out, c.text);
  }
  EXPECT_EQ(lang_table_text(40673), "A\nB");
  EXPECT_EQ(lang_table_text(12345), "");
}

class FakeDialog : public DialogTextTarget {
 public:
  void SetTitle(const std::string& text) override { texts[-1] = text; }
  void SetItemText(int32_t id, const std::string& text) override { texts[id] = text; }
  std::map<int32_t, std::string> texts;
};

TEST_F(LanguageFiles, DialogTextsAreApplied) {
  FakeDialog plain;
  ApplyDialogLangTexts(10068, plain);
  EXPECT_EQ(plain.texts,
            (std::map<int32_t, std::string>{
                {-1, "About"}, {1, "OK"}, {31639, "Memory free:"}, {31640, "Disk free:"}}));
  FakeDialog none;
  ApplyDialogLangTexts(4242, none);
  EXPECT_TRUE(none.texts.empty());

  write("german0407.lng",
        "RVLANGUAGE 5.2 0407 x\nSET DIALOGSTRINGS\nDIALOG IDD_ABOUTBOX\n"
        "IDC_DISK_FREE_STATIC \"Platte\\nfrei:\"\nENDDIALOG\nENDSET\n");
  ASSERT_EQ(language_strings().LoadLanguage(1031), 1);
  FakeDialog german;
  ApplyDialogLangTexts(10068, german);
  EXPECT_EQ(german.texts[31640], "Platte\nfrei:");
  EXPECT_EQ(german.texts[-1], "About");
}

// Texts that the number fields and the macro dialogs take from the tables.
TEST_F(LanguageFiles, NumberAndMacroDialogTextsAreInTheTables) {
  EXPECT_EQ(GetLangString(40036), "There is a mistake in the settings you supplied.\r\n");
  EXPECT_EQ(GetLangString(40037), "The %s should be ");
  EXPECT_EQ(GetLangString(40040), "a strictly positive number");
  EXPECT_EQ(GetLangString(40041), "\r\ninstead of '%s'\r\n");
  FakeDialog run;
  ApplyDialogLangTexts(10378, run);
  EXPECT_EQ(run.texts[-1], "Run Macro");
  EXPECT_EQ(run.texts[31477], "Delay btw. commands");
  EXPECT_EQ(run.texts[31494], "Stop btw. commands");
  FakeDialog list;
  ApplyDialogLangTexts(10379, list);
  EXPECT_EQ(list.texts[1], "Macro ready");
  EXPECT_EQ(list.texts[2], "Cancel");
}

class FakeMenu : public MenuTextTarget {
 public:
  int ItemCount() const override { return static_cast<int>(ids.size()); }
  int32_t ItemId(int i) const override { return ids[static_cast<std::size_t>(i)]; }
  void SetItemText(int i, const std::string& text) override { texts[i] = text; }
  std::vector<int32_t> ids{57601, 0, 99999, 20055};
  std::map<int, std::string> texts;
};

TEST_F(LanguageFiles, MenuItemsGetTheirRowsTexts) {
  write("french040c.lng",
        "RVLANGUAGE 5.2 040c x\nSET MENUSTRINGS\nID_EDIT_DELETE \"&Supprimer\\tSuppr\"\nENDSET\n");
  CLanguageStrings strings;
  ASSERT_EQ(strings.LoadLanguage(1036), 1);
  FakeMenu menu;
  strings.TranslateMenuItems(menu);
  EXPECT_EQ(menu.texts,
            (std::map<int, std::string>{{0, "&Open...\tCtrl+O"}, {3, "&Supprimer\tSuppr"}}));
}

TEST_F(LanguageFiles, CoreNamesFollowTheLanguage) {
  CLanguageStrings english;
  english.UpdateCoreNames();
  for (int kind = 0; kind < 107; ++kind) {
    const int32_t id = kind < 100    ? 40878 + kind
                       : kind == 100 ? 40982
                       : kind <= 104 ? 40877 + kind
                                     : 41100 + kind;
    const LangRow* row = english.FindMessageRow(id);
    ASSERT_NE(row, nullptr) << kind;
    EXPECT_STREQ(kind_name(kind), row->default_text) << kind;
  }
  write_messages("french040c.lng", "040c",
                 "IDS_KIND_003 \"V\xc3\xa9rifi\xc3\xa9\"\nIDS_KIND_100 \"C\xc3\xb4ne\"\n"
                 "IDS_KIND_106 \"Texture FR\"\n");
  CLanguageStrings french;
  ASSERT_EQ(french.LoadLanguage(1036), 1);
  french.UpdateCoreNames();
  EXPECT_STREQ(kind_name(3), "V\xc3\xa9rifi\xc3\xa9");
  EXPECT_STREQ(kind_name(100), "C\xc3\xb4ne");
  EXPECT_STREQ(kind_name(106), "Texture FR");
  EXPECT_STREQ(kind_name(4), "Repaired");
  english.UpdateCoreNames();
  EXPECT_STREQ(kind_name(3), "Verified");
}

TEST_F(LanguageFiles, LanguageNamesAndCodes) {
  CLanguageStrings strings;
  std::string name;
  int id = 7;
  EXPECT_EQ(strings.ParseLanguageFileName("german0407.lng", name, id), 1);
  EXPECT_EQ(name, "german");
  EXPECT_EQ(id, 1031);
  id = 7;
  EXPECT_EQ(strings.ParseLanguageFileName("klingon9999.lng", name, id), 1);
  EXPECT_EQ(name, "english");
  EXPECT_EQ(id, 7);
  EXPECT_EQ(strings.ParseLanguageFileName("x.lng", name, id), 1);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(strings.GetLanguageName(1049, name), 1);
  EXPECT_EQ(name, "russian");
  EXPECT_EQ(strings.GetLanguageName(1024, name), 1);
  EXPECT_EQ(name, "undef2");
  EXPECT_EQ(strings.GetLanguageName(9999, name), 0);

  std::string code;
  strings.SetLanguage(1055);
  strings.GetLanguageCode(code);
  EXPECT_EQ(code, "041f");
  strings.SetLanguage(9999);
  strings.GetLanguageCode(code);
  EXPECT_EQ(code, "0409");

  fs::path folder;
  EXPECT_EQ(CLanguageStrings::GetLanguagesFolder(folder), 1);
  EXPECT_EQ(folder, dir_ / "languages");
  fs::remove_all(dir_ / "languages");
  EXPECT_EQ(CLanguageStrings::GetLanguagesFolder(folder), 0);
}

}  // namespace

}  // namespace app_language_test
