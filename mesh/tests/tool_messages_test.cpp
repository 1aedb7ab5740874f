#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/tool_messages.h"

namespace mesh_tool_messages_test {

namespace {

int g_poll_answer = 1;
int g_percent_calls = 0;

class ToolMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_kernel_state_reset();
    tool_message_state_reset();
    shell_services_reset();
    ShellServices s = shell_services_headless();
    s.progress_poll = [] { return g_poll_answer; };
    s.progress_set_percent = [](int) { ++g_percent_calls; };
    shell_services_install(s);
    g_poll_answer = 1;
    g_percent_calls = 0;
    unsetenv("RV_ALARM");
  }
  void TearDown() override {
    unsetenv("RV_ALARM");
    shell_services_reset();
    mesh_kernel_state_reset();
    tool_message_state_reset();
  }
};

}  // namespace

TEST(ParseNumbers, IntegersEndAtABlank) {
  struct Case {
    const char* text;
    int ok, value;
  };
  const Case cases[] = {
      {"12 mm", 1, 12}, {"12mm", 0, 12}, {"", 1, 0},   {"  -7", 1, -7}, {"+3\t", 1, 3},
      {"x", 0, 0},      {"99999999999", 0, -1},
  };
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_EQ(parse_int(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  int v = 5;
  EXPECT_EQ(parse_int(nullptr, &v), 0);
  EXPECT_EQ(v, 5);
}

TEST(ParseNumbers, RealsTakeWhatParses) {
  float f = -1.0f;
  EXPECT_EQ(parse_float("1.5e3x", &f), 1);
  EXPECT_EQ(f, 1500.0f);
  EXPECT_EQ(parse_float("x", &f), 0);
  EXPECT_EQ(f, 1500.0f);
  double d = 0.0;
  EXPECT_EQ(parse_double(" -0.25 mm", &d), 1);
  EXPECT_EQ(d, -0.25);
  EXPECT_EQ(parse_double("", &d), 0);
}

TEST(ToolMessageLines, LevelsAndVerbosity) {
  struct Case {
    int verbosity, level;
    const char* line;
  };
  const Case cases[] = {
      {3, 3, "meshmend(info): t\n"}, {3, 10, "meshmend(WARNING): t\n"},
      {3, 11, "meshmend: t\n"},      {10, 3, ""},
      {10, 10, "meshmend(WARNING): t\n"}, {12, 11, ""},
      {0, 11, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tool_message_line("meshmend", c.verbosity, c.level, "t"), c.line)
        << c.verbosity << " " << c.level;
}

TEST_F(ToolMessages, OnlyTheFirstStopPrintsTheAbortMessage) {
  tool_abort_hook("meshmend");
  EXPECT_EQ(tool_progress(5), 1);
  EXPECT_EQ(tool_progress(5), 1);
  EXPECT_EQ(g_percent_calls, 1);  // same percent: the bar once, the poll twice
  g_poll_answer = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tool_progress(6), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshmend: program aborted by the user\n");
  tool_abort_hook("meshmend");  // a later run
  testing::internal::CaptureStderr();
  EXPECT_EQ(tool_abort_poll(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ToolMessages, AStopWithAlarmSetPrintsNothing) {
  setenv("RV_ALARM", "30", 1);
  tool_abort_hook("meshmend");
  EXPECT_EQ(tool_message_state().alarm, 30);
  g_poll_answer = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tool_abort_poll(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ToolMessages, MessagesFollowTheVerbosity) {
  tool_message_state().verbosity = 10;
  testing::internal::CaptureStderr();
  meshmend_message(3, "reconstruction");
  meshmend_tolerance_too_low(0.5, " mm", 'm');
  EXPECT_EQ(meshmend_fail("build topology"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "meshmend(WARNING): tolerance 0.500000 mm specified with -m is too low?\n"
            "meshmend: failed to build topology.\n");
}

TEST(ToolFiles, ExtensionRules) {
  struct Case {
    const char* path;
    bool has;
  };
  const Case cases[] = {{"part.stl", true}, {"part", false}, {"a.stl/part", false},
                        {".", false},       {"a\\b.stl", true}, {"part.STL", false}};
  for (const Case& c : cases) EXPECT_EQ(path_has_extension(c.path, ".stl"), c.has) << c.path;
  EXPECT_TRUE(path_has_extension("x", nullptr));
  EXPECT_EQ(path_add_extension("part", ".stl"), "part.stl");
  EXPECT_EQ(path_add_extension("part.stl", ".stl"), "part.stl");
}

TEST(ToolFiles, OpenTriesTheNameThenTheExtension) {
  const auto dir = std::filesystem::temp_directory_path() / ("rv_tool_files_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "part.stl") << "x"; }
  std::FILE* f = nullptr;
  std::string used;
  ASSERT_EQ(open_with_extension((dir / "part").string(), &f, "rb", ".stl", &used), 1);
  std::fclose(f);
  EXPECT_EQ(used, (dir / "part.stl").string());
  ASSERT_EQ(open_with_extension((dir / "out").string(), &f, "wb", ".stl", &used), 1);
  std::fclose(f);
  EXPECT_EQ(used, (dir / "out.stl").string());
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_with_extension((dir / "none").string(), &f, "rb", ".stl", &used), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("meshmend: unable to access (mode:rb) \""), std::string::npos) << err;
  EXPECT_EQ(f, nullptr);
  // A long name is never cut.
  const std::string long_name = (dir / std::string(200, 'n')).string() + std::string(1, 'x');
  ASSERT_EQ(open_with_extension(long_name, &f, "wb", ".stl", &used), 1);
  std::fclose(f);
  EXPECT_EQ(used, long_name + ".stl");
  std::filesystem::remove_all(dir);
}

// A read opens only regular files: a FIFO (never waited on), a folder or a
// device named like a model is refused at once with the system's reason.
TEST(ToolFiles, ReadRefusesWhatIsNoRegularFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("rv_tool_special_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder.dxf");
  ASSERT_EQ(::mkfifo((dir / "fifo.dxf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.stl").c_str(), 0600), 0);
  struct Case {
    std::string name;  // as given
    const char* extension;
    const char* reason;
  };
  const Case cases[] = {
      {(dir / "fifo.dxf").string(), ".dxf", "(Not a regular file)"},
      {(dir / "pipe").string(), ".stl", "(Not a regular file)"},
      {(dir / "folder.dxf").string(), ".dxf", "(Is a directory)"},
      {"/dev/zero", ".dxf", "(Not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* f = nullptr;
    std::string used = "unchanged";
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_with_extension(c.name, &f, "rb", c.extension, &used), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(used, "unchanged");
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace mesh_tool_messages_test
