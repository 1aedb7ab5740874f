#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "core/tests/env_var.h"
#include "core/tests/locale_fixture.h"
#include "core/tests/text_file_util.h"

namespace app_settings_store_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settingsMVP80.rvp";

// A fresh, empty home folder without XDG_CONFIG_HOME.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rv_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    home_env_.emplace("HOME", home_.c_str());
    xdg_env_.emplace("XDG_CONFIG_HOME", nullptr);
  }
  void TearDown() override {
    xdg_env_.reset();
    home_env_.reset();
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  fs::path folder() const { return home_ / ".config" / "Tarvolund"; }
  fs::path file() const { return folder() / kFileName; }

  // Gives every entry a value unlike its default.
  static void change_every_value() {
    for (const SettingsEntry& e : settings_table()) {
      switch (e.type) {
        case kSettingString:
          settings_set_string(e.id, "s" + std::to_string(e.id) + " with blanks");
          break;
        case kSettingInt:
          settings_set_int(e.id, -7 * e.id - 3);
          break;
        case kSettingFloat:
          settings_set_float(e.id, static_cast<float>(e.id) / 3.0f);
          break;
        case kSettingDouble:
          settings_set_double(e.id, e.id / 7.0);
          break;
      }
    }
  }

  fs::path home_;
  std::optional<EnvVar> home_env_;
  std::optional<EnvVar> xdg_env_;
};

void expect_same_values(const std::vector<SettingsEntry>& a, const std::vector<SettingsEntry>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].key);
    EXPECT_EQ(a[i].id, b[i].id);
    EXPECT_EQ(a[i].key, b[i].key);
    EXPECT_EQ(a[i].set_name, b[i].set_name);
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_EQ(a[i].int_value, b[i].int_value);
    EXPECT_EQ(a[i].float_value, b[i].float_value);
    EXPECT_EQ(a[i].double_value, b[i].double_value);
    EXPECT_EQ(a[i].string_value, b[i].string_value);
  }
}

// A small default table with a boolean, for the value forms the catalogue
// does not use.
const SettingsDefaultRow kFirstRows[] = {
    {1, "K_BOOL", kSettingBool, 0, 0.0f, 0.0, ""},
    {2, "K_INT", kSettingInt, 5, 0.0f, 0.0, ""},
    {3, "K_TEXT", kSettingString, 0, 0.0f, 0.0, "0.5 0.5 0.5"},
    {-1, nullptr, 0, 0, 0.0f, 0.0, nullptr},
};
const SettingsDefaultRow kSecondRows[] = {
    {4, "K_OTHER", kSettingInt, 9, 0.0f, 0.0, ""},
    {-1, nullptr, 0, 0, 0.0f, 0.0, nullptr},
};
const SettingsDefaultRow kNoRows[] = {{-1, nullptr, 0, 0, 0.0f, 0.0, nullptr}};
const SettingsDefaultSet kSmallSets[] = {
    {kFirstRows, "FIRST"}, {kSecondRows, "SECOND"}, {kNoRows, "EMPTY"}, {nullptr, "END_SETS"}};

}  // namespace

TEST_F(Settings, FreshHomeHoldsEveryDefault) {
  EXPECT_EQ(settings_init(kFileName), 0);
  ASSERT_TRUE(settings_table_built());
  fs::path path;
  ASSERT_EQ(settings_get_path(&path), 1);
  EXPECT_EQ(path, file());
  EXPECT_EQ(settings_get_app_data_dir(), folder());
  EXPECT_TRUE(fs::is_directory(folder()));

  const auto& table = settings_table();
  ASSERT_EQ(table.size(), 444u);
  std::map<int, int> per_type;
  std::size_t i = 0;
  for (const SettingsDefaultSet* s = settings_catalogue(); s->rows; ++s) {
    for (const SettingsDefaultRow* r = s->rows; r->id != -1; ++r, ++i) {
      const SettingsEntry& e = table[i];
      SCOPED_TRACE(r->key);
      EXPECT_EQ(e.id, r->id);
      EXPECT_EQ(e.key, r->key);
      EXPECT_EQ(e.set_name, s->name);
      EXPECT_EQ(e.type, r->type);
      EXPECT_EQ(e.int_value, r->int_default);
      EXPECT_EQ(e.float_value, r->float_default);
      EXPECT_EQ(e.double_value, r->double_default);
      EXPECT_EQ(e.string_value, r->string_default);
      ++per_type[e.type];
    }
  }
  EXPECT_EQ(per_type, (std::map<int, int>{{kSettingString, 55},
                                          {kSettingInt, 304},
                                          {kSettingFloat, 79},
                                          {kSettingDouble, 6}}));

  int v = -5;
  EXPECT_EQ(settings_get_int(1391, v), 1);  // STG_UNDO_MAX_LEVEL
  EXPECT_EQ(v, 20);
  double d = 0;
  EXPECT_EQ(settings_get_double(1598, d), 1);  // STG_OPENGL_GLOBAMB
  EXPECT_EQ(d, 0.2);
  std::string s;
  EXPECT_EQ(settings_get_string(1604, s), 1);  // STG_GRID_EXTENTS
  EXPECT_EQ(s, "-400.0 400.0 -400.0 400.0 -400.0 400.0");
}

TEST_F(Settings, ConfigFolderFromXdgConfigHome) {
  const fs::path xdg = home_ / "xdg";
  EnvVar set("XDG_CONFIG_HOME", xdg.c_str());
  settings_init("settingsOV80.rvp");
  fs::path path;
  settings_get_path(&path);
  EXPECT_EQ(path, xdg / "Tarvolund" / "settingsOV80.rvp");
}

TEST_F(Settings, FileHoldsEverySetInCatalogueOrder) {
  settings_init(kFileName);
  ASSERT_EQ(settings_write(), 1);
  const std::vector<std::string> lines = lines_of(file_text(file()));
  ASSERT_EQ(lines.size(), 1u + 444u + 2u * 32u);
  EXPECT_EQ(lines[0], "RVSETTINGS 1.0");

  std::size_t at = 1;
  std::size_t row = 0;
  for (const SettingsDefaultSet* s = settings_catalogue(); s->rows; ++s) {
    ASSERT_EQ(lines[at++], std::string("SET ") + s->name);
    for (const SettingsDefaultRow* r = s->rows; r->id != -1; ++r, ++row) {
      const std::string& l = lines[at++];
      EXPECT_EQ(l.substr(0, l.find(' ')), r->key);
    }
    EXPECT_EQ(lines[at++], "ENDSET");
  }
  EXPECT_EQ(row, 444u);

  const std::string text = file_text(file());
  for (const char* block : {"SET PATCHFIT\nSTG_PF_TOLERANCE 0.100000001\nENDSET\n",
                            "SET JEWELRY\nSTG_TK_MODEL_DIRECTORY \"\"\nENDSET\n"}) {
    EXPECT_NE(text.find(block), std::string::npos) << block;
  }
  for (const char* line :
       {"\nSTG_HD_DISPLAY_MODE_REPAIR_4 0\n", "\nSTG_RED_KEEP_SURAFCES_F 1\n",
        "\nSTL_SELECTION_SORT 0\n", "\nSTG_OPENGL_GLOBAMB 0.20000000000000001\n",
        "\nSTG_VIEW_SELHIGHLIGHT -1\n", "\nSTG_GRID_MINORSTEP 10\n",
        "\nSTG_GRID_EXTENTS \"-400.0 400.0 -400.0 400.0 -400.0 400.0\"\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(Settings, EveryValueReadsBackEqual) {
  settings_init(kFileName);
  change_every_value();
  ASSERT_EQ(settings_set_float(1096, 0.0000004f), 1);  // STG_VIEW_CLIP_STEP
  ASSERT_EQ(settings_set_double(1598, 4e-7), 1);        // STG_OPENGL_GLOBAMB
  // 300 characters; a reader of 255-character pieces would take the part
  // from "STG_UNDO_MAX_LEVEL" on as a line of its own.
  const std::string long_text =
      std::string(235, 'a') + "STG_UNDO_MAX_LEVEL 77 " + std::string(43, 'b');
  ASSERT_EQ(long_text.size(), 300u);
  ASSERT_EQ(settings_set_string(1596, long_text), 1);  // STG_TEMP_DIRECTORY
  const std::vector<SettingsEntry> written = settings_table();
  ASSERT_EQ(settings_write(), 1);

  EXPECT_EQ(settings_init(kFileName), 1);
  expect_same_values(settings_table(), written);

  float f = 0;
  EXPECT_EQ(settings_get_float(1096, f), 1);
  EXPECT_EQ(f, 0.0000004f);
  std::string s;
  EXPECT_EQ(settings_get_string(1596, s), 1);
  EXPECT_EQ(s, long_text);
  int v = 0;
  EXPECT_EQ(settings_get_int(3036, v), 1);
  EXPECT_EQ(v, -7 * 3036 - 3);
  const int i = settings_find_key("STG_RED_KEEP_SURAFCES_F");
  ASSERT_GE(i, 0);
  EXPECT_EQ(settings_table()[static_cast<std::size_t>(i)].int_value, -7 * 241 - 3);
}

TEST_F(Settings, BooleanWordsAndOtherValueForms) {
  ASSERT_EQ(settings_build(kSmallSets), 1);
  const fs::path p = home_ / "small.rvp";
  struct Case {
    const char* line;
    int bool_value;
  };
  for (const Case& c : {Case{"K_BOOL TRUE", 1}, Case{"K_BOOL true", 1}, Case{"K_BOOL True", 1},
                        Case{"K_BOOL FALSE", 0}, Case{"K_BOOL 1", 0}, Case{"K_BOOL yes", 0}}) {
    SCOPED_TRACE(c.line);
    settings_set_bool(1, 1 - c.bool_value);
    put_text(p, std::string("SET FIRST\n") + c.line + "\nENDSET\n");
    ASSERT_EQ(settings_read_file(p), 1);
    int v = -1;
    settings_get_bool(1, v);
    EXPECT_EQ(v, c.bool_value);
  }

  settings_set_bool(1, 1);
  EXPECT_EQ(settings_file_text(),
            "RVSETTINGS 1.0\n"
            "SET FIRST\nK_BOOL TRUE\nK_INT 5\nK_TEXT \"0.5 0.5 0.5\"\nENDSET\n"
            "SET SECOND\nK_OTHER 9\nENDSET\n"
            "SET EMPTY\nENDSET\n");
}

TEST_F(Settings, ReaderSkipsWhatDoesNotBelong) {
  ASSERT_EQ(settings_build(kSmallSets), 1);
  const fs::path p = home_ / "small.rvp";
  put_text(p,
           "RVSETTINGS 9.9\r\n"
           "K_INT 1\r\n"                      // outside a set
           "SET SECOND\r\n"
           "K_INT 2\r\n"                      // a key of another set
           "K_OTHER 3\r\n"
           "K_UNKNOWN 4\r\n"
           "\r\n"
           "ENDSET\r\n"
           "K_OTHER 5\r\n"                    // after the set ended
           "SET FIRST\r\n"
           "K_INT\r\n"                        // no value
           "K_TEXT \"\"\r\n"                  // empty string: default kept
           "ENDSET\r\n");
  ASSERT_EQ(settings_read_file(p), 1);
  int v = 0;
  settings_get_int(2, v);
  EXPECT_EQ(v, 5);
  settings_get_int(4, v);
  EXPECT_EQ(v, 3);
  std::string s;
  settings_get_string(3, s);
  EXPECT_EQ(s, "0.5 0.5 0.5");

  put_text(p, "SET FIRST\nK_INT 6\nK_INT 7x\tK_TEXT \" a\tb \" tail\nK_TEXT \" a\tb \" tail\n");
  ASSERT_EQ(settings_read_file(p), 1);
  settings_get_int(2, v);
  EXPECT_EQ(v, 7);  // the later line wins; a number ends at its first non-digit
  settings_get_string(3, s);
  EXPECT_EQ(s, " a\tb ");

  EXPECT_EQ(settings_read_file(home_ / "missing.rvp"), 0);
  EXPECT_EQ(settings_read_file(home_), 0);
}

TEST_F(Settings, KeyUnderAnotherSetOfTheCatalogueIsIgnored) {
  settings_init(kFileName);
  fs::create_directories(folder());
  put_text(file(),
           "RVSETTINGS 1.0\nSET VIEW\nSTG_UNDO_MAX_LEVEL 5\nENDSET\n"
           "SET GENERAL\nSTG_NT_WINDOW_SIZEX 1024\nENDSET\n");
  EXPECT_EQ(settings_init(kFileName), 1);
  int v = 0;
  settings_get_int(1391, v);  // STG_UNDO_MAX_LEVEL, a GENERAL setting
  EXPECT_EQ(v, 20);
  settings_get_int(1002, v);
  EXPECT_EQ(v, 1024);
}

TEST_F(Settings, StringsAreCutWhereTheReaderWouldEndThem) {
  settings_init(kFileName);
  settings_set_string(1596, "first\nSTG_UNDO_MAX_LEVEL 3");
  settings_set_string(1630, "say \"hi\"");
  ASSERT_EQ(settings_write(), 1);
  const std::string text = file_text(file());
  EXPECT_NE(text.find("\nSTG_TEMP_DIRECTORY \"first\"\n"), std::string::npos);
  EXPECT_NE(text.find("\nSTG_MATLIB_DIRECTORY \"say \"\n"), std::string::npos);

  settings_init(kFileName);
  std::string s;
  settings_get_string(1596, s);
  EXPECT_EQ(s, "first");
  settings_get_string(1630, s);
  EXPECT_EQ(s, "say ");
  int v = 0;
  settings_get_int(1391, v);
  EXPECT_EQ(v, 20);
}

// A file over a bound is not read: the table keeps its defaults.
TEST_F(Settings, FilesOverTheirBoundsAreNotRead) {
  ASSERT_EQ(settings_build(kSmallSets), 1);
  const fs::path p = home_ / "small.rvp";
  const std::string set = "SET FIRST\nK_INT 6\n";
  struct Case {
    const char* what;
    std::string text;
    int read;
  };
  const Case cases[] = {
      {"within", set + "K_TEXT \"" + std::string(kSettingsStringMaxBytes, 'a') + "\"\n", 1},
      {"too large", set + std::string(kSettingsFileMaxBytes, '\n'), 0},
      {"too many lines", set + std::string(kSettingsMaxLines, '\n'), 0},
      {"a line too long", set + std::string(kSettingsLineMaxBytes + 1, ' ') + "\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_set_int(2, 5);
    put_text(p, c.text);
    EXPECT_EQ(settings_read_file(p), c.read);
    int v = 0;
    settings_get_int(2, v);
    EXPECT_EQ(v, c.read ? 6 : 5);
  }
}

// Values that are no numbers, not finite or too long take their defaults;
// the rest of the file is read.
TEST_F(Settings, ValuesOutOfRangeTakeTheirDefaults) {
  settings_init(kFileName);
  const std::string too_long(kSettingsStringMaxBytes + 1, 't');
  put_text(file(), "SET GENERAL\nSTG_NT_WINDOW_SIZEX NaN\nSTG_NT_WINDOW_SIZEY 700\n"
                   "STG_NT_WINDOW_POSITIONX 99999999999\nSTG_OPENGL_GLOBAMB inf\n"
                   "STG_TEMP_DIRECTORY \"" + too_long + "\"\nSTG_MATLIB_DIRECTORY \"m\"\n"
                   "STG_UNDO_MAX_LEVEL 7x\nENDSET\nSET GRID\nSTG_GRID_NUMSTEP -1e39\nENDSET\n");
  settings_set_int(1002, 1);
  ASSERT_EQ(settings_read(), 1);
  int v = 0;
  settings_get_int(1002, v);
  EXPECT_EQ(v, 800);
  settings_get_int(1003, v);
  EXPECT_EQ(v, 700);
  settings_get_int(1000, v);
  EXPECT_EQ(v, 0);
  settings_get_int(1391, v);
  EXPECT_EQ(v, 7);
  double d = 0;
  settings_get_double(1598, d);
  EXPECT_EQ(d, 0.2);
  float f = 0;
  settings_get_float(1603, f);
  EXPECT_EQ(f, 100.0f);
  std::string s = "x";
  settings_get_string(1596, s);
  EXPECT_EQ(s, "");
  settings_get_string(1630, s);
  EXPECT_EQ(s, "m");
}

TEST_F(Settings, AccessorsByIdLeaveUnknownIdsAlone) {
  settings_init(kFileName);
  int v = 42;
  float f = 4.5f;
  double d = 2.5;
  std::string s = "keep";
  EXPECT_EQ(settings_get_int(999999, v), 0);
  EXPECT_EQ(settings_get_bool(999999, v), 0);
  EXPECT_EQ(settings_get_float(999999, f), 0);
  EXPECT_EQ(settings_get_positive_float(999999, f), 0);
  EXPECT_EQ(settings_get_double(999999, d), 0);
  EXPECT_EQ(settings_get_string(999999, s), 0);
  EXPECT_EQ(settings_set_int(999999, 1), 0);
  EXPECT_EQ(settings_set_string(999999, "x"), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(f, 4.5f);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(settings_find_id(999999), -1);
  EXPECT_EQ(settings_find_key("stg_undo_max_level"), -1);

  // STG_VIEW_SELHIGHLIGHT defaults to -1: not copied, still known.
  EXPECT_EQ(settings_get_positive_float(1077, f), 1);
  EXPECT_EQ(f, 4.5f);
  settings_set_float(1077, 0.25f);
  EXPECT_EQ(settings_get_positive_float(1077, f), 1);
  EXPECT_EQ(f, 0.25f);
}

TEST_F(Settings, ClearingMessageBoxHidesReachesTheFile) {
  settings_init(kFileName);
  for (const SettingsEntry& e : settings_table())
    if (e.set_name == "MBOXHIDE") settings_set_int(e.id, 1);
  EXPECT_EQ(settings_clear_message_box_hides(), 1);
  for (const SettingsEntry& e : settings_table()) {
    if (e.set_name == "MBOXHIDE") {
      EXPECT_EQ(e.int_value, 0) << e.key;
    }
  }
}

TEST_F(Settings, FileIsTheSameInACommaDecimalLocale) {
  settings_init(kFileName);
  change_every_value();
  settings_set_float(1096, 0.0000004f);
  const std::vector<SettingsEntry> values = settings_table();
  ASSERT_EQ(settings_write(), 1);
  const std::string in_c = file_text(file());

  {
    CommaLocale locale;
    ASSERT_TRUE(locale.active()) << "no comma-decimal locale could be had";
    ASSERT_EQ(settings_write(), 1);
    EXPECT_EQ(file_text(file()), in_c);
    EXPECT_EQ(settings_init(kFileName), 1);
    expect_same_values(settings_table(), values);
  }
}

TEST_F(Settings, FailedWriteLeavesTheOldFileWhole) {
  settings_init(kFileName);
  ASSERT_EQ(settings_write(), 1);
  const std::string old = file_text(file());

  change_every_value();
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;  // the file is bigger
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int written = settings_write();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(written, 0);
  EXPECT_EQ(file_text(file()), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{kFileName});

  // A folder where the file should be: nothing is replaced.
  const fs::path blocked = home_ / "blocked";
  fs::create_directories(blocked / kFileName);
  EXPECT_EQ(settings_write_file(blocked / kFileName), 0);
  EXPECT_TRUE(fs::is_directory(blocked / kFileName));
}

}  // namespace app_settings_store_test
