#include "app/macros.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "model/entity_location.h"
#include "model/ops/tests/model_tree_fixture.h"

extern char** environ;

namespace app_macros_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_written;

class Macros : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    macro_state_reset();
    g_written.clear();
    macro_services().write_line = [](std::string_view line) { g_written.emplace_back(line); };
  }
  void TearDown() override {
    macro_state_reset();
    ModelTreeTest::TearDown();
  }

  // Records the registered parameters of a command and replays the written
  // line into them.
  static std::string record(int32_t command) {
    MacroLine& line = current_macro_line();
    macro_recording = 1;
    macro_params().RecordLine(command, line);
    macro_recording = 0;
    return g_written.empty() ? "" : g_written.back();
  }
  // The parameter text of a written line.
  static std::string params_of(const std::string& written) {
    const auto colon = written.find(':');
    const auto end = written.rfind(";\n");
    return written.substr(colon + 1, end - colon - 1);
  }
};

TEST_F(Macros, NothingIsRegisteredOutsideRecordingAndPlayback) {
  int32_t v = 3;
  macro_params().Reset();
  macro_params().AddInt(&v, "Value", 1, 0, 9);
  EXPECT_EQ(macro_params().count(), 0);
  EXPECT_EQ(macro_params().RecordLine(ID_EDIT_UNDO, current_macro_line()), 1);
  EXPECT_TRUE(g_written.empty());
  MacroLine line;
  line.parameters = "Value=7,";
  EXPECT_EQ(macro_params().Replay(line), 1);
  EXPECT_EQ(v, 3);
}

TEST_F(Macros, UndoLineHasNoParameters) {
  macro_recording = 1;
  macro_params().Reset();
  const std::string line = record(ID_EDIT_UNDO);
  EXPECT_EQ(line, "ID_EDIT_UNDO,Undo:;\n");
  EXPECT_EQ(current_macro_line().command, ID_EDIT_UNDO);
  EXPECT_EQ(current_macro_line().operation, "Undo");
}

TEST_F(Macros, CommandsOutsideTheTableAndPseudoCommands) {
  macro_recording = 1;
  macro_params().Reset();
  EXPECT_EQ(record(31234), "31234,31234:;\n");
  macro_services().pseudo_name = [](int32_t n) { return n == 2 ? std::string("MACRO_DLG_GRAPH_CIRCLE") : ""; };
  macro_services().pseudo_title = [](int32_t n) { return n == 2 ? std::string("Macro Parameters: Circle") : ""; };
  macro_recording = 1;
  EXPECT_EQ(record(2), "MACRO_DLG_GRAPH_CIRCLE,Macro Parameters%3A Circle:;\n");
}

TEST_F(Macros, NumbersAreWrittenAndRangeChecked) {
  macro_recording = 1;
  int32_t count = 7;
  float f = 0.5f;
  double third = 1.0 / 3.0;
  macro_params().Reset();
  macro_params().AddInt(&count, "Count", 2, 0, 5);
  macro_params().AddFloat(&f, "Half", 0.25f, 0.f, 1.f);
  macro_params().AddDouble(&third, "Third", 0.0, 0.0, 1.0);
  const std::string line = record(ID_EDIT_UNDO);
  EXPECT_EQ(line, "ID_EDIT_UNDO,Undo:Count=7,Half=0.5000000,Third=0.33333333333333,;\n");

  count = 1;
  f = 0;
  third = 0;
  macro_playing = 1;
  MacroLine in;
  in.parameters = params_of(line);
  macro_params().Replay(in);
  EXPECT_EQ(count, 2);  // 7 is outside 0..5: the default
  EXPECT_EQ(f, 0.5f);
  EXPECT_DOUBLE_EQ(third, 0.33333333333333);
  EXPECT_EQ(macro_params().last_results(), (std::vector<int>{1, 0, 0}));
}

struct ReadCase {
  const char* text;
  int32_t expected;
  int result;
};

TEST_F(Macros, IntegersReadAsTheCLibraryReadsThem) {
  const std::vector<ReadCase> cases = {
      {"N=4,", 4, 0},     {"N= -3,", -3, 0},   {"N=+2x,", 2, 0}, {"N=abc,", 0, 0},
      {"N=,", 0, 0},      {"N=99999999999999999999,", 5, 1},     {"X=1,", 5, 2},
      {"", 5, 2},         {"n=1,", 5, 2},      {"A=1,N=8,", 8, 0}, {"N=12", 12, 0},
  };
  macro_playing = 1;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = -100;
    macro_params().Reset();
    macro_params().AddInt(&v, "N", 5, -10, 20);
    MacroLine in;
    in.parameters = c.text;
    macro_params().Replay(in);
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(macro_params().last_results()[0], c.result);
  }
}

TEST_F(Macros, KeysAreCaseSensitive) {
  macro_playing = 1;
  int32_t units = 5;
  macro_params().Reset();
  macro_params().AddInt(&units, "FileSettingsUnits", 2, 0, 10);
  MacroLine in;
  in.parameters = "filesettingsunits=4,";
  macro_params().Replay(in);
  EXPECT_EQ(units, 2);
}

TEST_F(Macros, MissingValuesTakeTheirDefaults) {
  macro_playing = 1;
  int32_t i = 1;
  double d = 1;
  char chars[8] = "abc";
  std::string s = "abc";
  int32_t* entity = model_buffer;
  macro_params().Reset();
  macro_params().AddInt(&i, "I", 4, 0, 9);
  macro_params().AddDouble(&d, "D", 2.5, 0, 9);
  macro_params().AddCharString(chars, "C");
  macro_params().AddString(&s, "S");
  macro_params().AddNodeRef(model_buffer, &entity, "E");
  macro_params().Replay(MacroLine{});
  EXPECT_EQ(i, 4);
  EXPECT_EQ(d, 2.5);
  EXPECT_STREQ(chars, "");
  EXPECT_EQ(s, "");
  EXPECT_EQ(entity, nullptr);
}

TEST_F(Macros, TextValuesComeBackWhole) {
  const std::vector<std::string> values = {
      "plain text", "a,b;c=d:e\nf\r\ng%h", "%2C stays %2c literal?", "50% off", "", "ä,ö",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    std::string s = value;
    char chars[64];
    std::snprintf(chars, sizeof chars, "%s", value.c_str());
    macro_recording = 1;
    macro_params().Reset();
    macro_params().AddString(&s, "S");
    macro_params().AddCharString(chars, "C");
    int32_t after = 3;
    macro_params().AddInt(&after, "After", 0, 0, 9);
    const std::string line = record(ID_EDIT_UNDO);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find(';'), line.size() - 2);
    s.clear();
    chars[0] = '\0';
    after = 0;
    macro_playing = 1;
    MacroLine in;
    in.parameters = params_of(line);
    macro_params().Replay(in);
    macro_playing = 0;
    EXPECT_EQ(s, value);
    EXPECT_EQ(std::string(chars), value);
    EXPECT_EQ(after, 3);  // the key behind the text is still found
  }
}

TEST_F(Macros, LinesWithoutSpecialCharactersStayByteForByte) {
  EXPECT_EQ(macro_escape("C/models/part 1.stl"), "C/models/part 1.stl");
  EXPECT_EQ(macro_escape("a,b"), "a%2Cb");
  // Old lines, written before the escaping, read the same.
  EXPECT_EQ(macro_unescape("100%"), "100%");
  EXPECT_EQ(macro_unescape("%41%zz%"), "%41%zz%");
  EXPECT_EQ(macro_unescape("x%2cy%25"), "x,y%");
}

TEST_F(Macros, CharacterArraysAreCutToTheirSize) {
  macro_playing = 1;
  char small[6];
  macro_params().Reset();
  macro_params().AddCharString(small, "C");
  MacroLine in;
  in.parameters = "C=abcdefghij,";
  macro_params().Replay(in);
  EXPECT_STREQ(small, "abcde");
  in.parameters = "C=abcäö,";  // "ä" ends at byte 5, "ö" would not fit
  macro_params().Replay(in);
  EXPECT_STREQ(small, "abcä");
}

TEST_F(Macros, NodeReferenceIsRelativeToTheBase) {
  const Off g = add_group("g");
  const Off first = add_polyhd(g, 1);
  add_polyhd(g, 1);
  const Off third = add_polyhd(g, 1);
  int32_t* base = at(first);
  int32_t* entity = at(third);
  macro_recording = 1;
  macro_params().Reset();
  macro_params().AddNodeRef(base, &entity, "SelectNewObject");
  const std::string line = record(ID_EDIT_UNDO);
  EXPECT_EQ(params_of(line), "SelectNewObject=0,2,0,");
  entity = nullptr;
  macro_playing = 1;
  MacroLine in;
  in.parameters = params_of(line);
  macro_params().Replay(in);
  EXPECT_EQ(entity, at(third));
}

TEST_F(Macros, AtMostAHundredParameters) {
  macro_recording = 1;
  std::vector<int32_t> values(120, 1);
  macro_params().Reset();
  for (std::size_t i = 0; i < values.size(); ++i)
    macro_params().AddInt(&values[i], "K" + std::to_string(i), 0, 0, 9);
  EXPECT_EQ(macro_params().count(), MacroParams::kMaxParams);
}

TEST_F(Macros, PlainEntriesUseTheCurrentLine) {
  macro_playing = 1;
  double tol = 1;
  macro_params_reset();
  macro_params_add_double(&tol, "FileSettingsInpTol", 0.5, 0.0, 10.0);
  current_macro_line().parameters = "FileSettingsInpTol=-2,";
  EXPECT_EQ(macro_params_replay(), 1);
  EXPECT_EQ(tol, 0.5);
}

// The numbers stay in the C locale whatever the program's locale is.
TEST_F(Macros, NumbersUnderAGermanLocale) {
  const fs::path dir = fs::temp_directory_path() / ("macros_locale_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "de_DE.UTF-8").string();
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
    ::waitpid(pid, &status, 0);
  ::setenv("LOCPATH", dir.c_str(), 1);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  if (!german || std::string(probe) != "0,5") {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    fs::remove_all(dir);
    GTEST_SKIP() << "no German locale could be made";
  }
  macro_recording = 1;
  double third = 1.0 / 3.0;
  float f = 0.5f;
  macro_params().Reset();
  macro_params().AddDouble(&third, "Third", 0, 0, 1);
  macro_params().AddFloat(&f, "Half", 0, 0, 1);
  const std::string line = record(ID_EDIT_UNDO);
  third = f = 0;
  macro_playing = 1;
  MacroLine in;
  in.parameters = params_of(line);
  macro_params().Replay(in);
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  fs::remove_all(dir);
  EXPECT_EQ(line, "ID_EDIT_UNDO,Undo:Third=0.33333333333333,Half=0.5000000,;\n");
  EXPECT_DOUBLE_EQ(third, 0.33333333333333);
  EXPECT_EQ(f, 0.5f);
}

}  // namespace

}  // namespace app_macros_test
