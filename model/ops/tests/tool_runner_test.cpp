#include "model/io/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/shell.h"
#include "model/temp_files.h"
#include "model/ops/tests/tool_sandbox.h"

namespace model_ops_tool_runner_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& g_boxes = collected_boxes();
int g_playing = 0;

class ToolRunner : public ::testing::Test, public ToolSandbox {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_tool_runner", {}));
    install_collecting_boxes(false);
    g_playing = 0;
    set_tool_report_silence_hook([] { return g_playing; });
    if (const char* p = std::getenv("PATH")) saved_path_ = p;
  }
  void TearDown() override {
    set_tool_report_silence_hook(nullptr);
    ::setenv("PATH", saved_path_.c_str(), 1);
    leave_sandbox();
  }
  // A shell script in the program folder (or elsewhere).
  fs::path script(const std::string& name, const std::string& body, bool exec = true,
                  const fs::path& dir = {}) {
    const fs::path p = (dir.empty() ? base_ / "program" : dir) / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), exec ? 0755 : 0644);
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string saved_path_;
};

}  // namespace

TEST_F(ToolRunner, OutcomesAndTheirBoxes) {
  script("ok", "echo printed; exit 0");
  script("three", "exit 3");
  script("killed", "kill -KILL $$");
  script("plain", "exit 0", false);
  script("says", "echo noise >&2; echo; echo 'says: -e 1e-05 is below the bound' >&2; exit 1");
  script("says-killed", "echo 'about to go' >&2; kill -KILL $$");
  struct Case {
    const char* tool;
    int result;
    const char* box;  // expected text, "" for none
  };
  const std::string abort_text =
      "Background process: The process was aborted: stopped by the user, process failure, low "
      "memory or low disk space";
  const Case cases[] = {
      {"ok", 1, ""},
      {"missing", 0, "Background process: File or path is not found"},
      {"three", 0, abort_text.c_str()},
      {"killed", 0, abort_text.c_str()},
      {"says", 0, "Background process: noise\nsays: -e 1e-05 is below the bound"},
      {"says-killed", 0, abort_text.c_str()},
      {"plain", 0,
       "Background process: Specified file is not executable or has invalid executable-file "
       "format"},
      {"../program/ok", 0, "Background process: File or path is not found"},
      {"", 0, "Background process: File or path is not found"},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    EXPECT_EQ(spawn_tool(c.tool, {c.tool}), c.result) << c.tool;
    if (*c.box) {
      ASSERT_EQ(g_boxes.size(), 1u) << c.tool;
      EXPECT_EQ(g_boxes[0], c.box) << c.tool;
    } else {
      EXPECT_TRUE(g_boxes.empty()) << c.tool;
    }
  }
}

// More on the error stream than a pipe holds: the tool is not held up, and
// the box shows the end of what it wrote.
TEST_F(ToolRunner, ALongErrorStreamEndsInTheBox) {
  script("loud", "head -c 200000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'loud: the end' >&2; exit 2");
  g_boxes.clear();
  EXPECT_EQ(spawn_tool("loud", {"loud"}), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Background process: xxx", 0), 0u);
  const std::string end = "x\nloud: the end";
  ASSERT_GE(g_boxes[0].size(), end.size());
  EXPECT_EQ(g_boxes[0].substr(g_boxes[0].size() - end.size()), end);
  EXPECT_LE(g_boxes[0].size(), kSpawnErrorTextMax + 20);
}

TEST_F(ToolRunner, MacroPlaybackShowsNothing) {
  script("three", "exit 3");
  g_playing = 1;
  EXPECT_EQ(spawn_tool("three", {"three"}), 0);
  EXPECT_EQ(spawn_tool("missing", {"missing"}), 0);
  EXPECT_TRUE(g_boxes.empty());
  g_playing = 0;
  EXPECT_EQ(spawn_tool("three", {"three"}), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ToolRunner, TheChildSeesItsVariablesAndThePrivateTempFolder) {
  const fs::path out = base_ / "env.txt";
  script("env", "printf '%s\\n%s\\n%s\\n%s\\n%s\\n' \"$RV_MESHMEND\" \"$TMPDIR\" \"$TMP\" \"$TEMP\" "
                "\"$RV_EXTRA\" > \"$1\"");
  tool_env_set("RV_MESHMEND", "Auto Repair");
  tool_env_set("RV_MESHMEND", "Verify");  // set again: the new value
  ::unsetenv("RV_EXTRA");
  ASSERT_EQ(spawn_tool("env", {"env", out.string()}, {{"RV_EXTRA", "x y"}}), 1);
  const std::string t = get_temp_dir().string();
  EXPECT_EQ(read(out), "Verify\n" + t + "\n" + t + "\n" + t + "\nx y\n");
  EXPECT_EQ(std::getenv("RV_MESHMEND"), nullptr);  // the program's own stays as it was
  EXPECT_EQ(tool_env_get("RV_MESHMEND"), "Verify");
}

TEST_F(ToolRunner, AwkwardPathsArriveAsOneArgument) {
  const fs::path out = base_ / "args.txt";
  script("args", "out=$1; shift; printf '%s\\n' \"$#\" \"$1\" > \"$out\"");
  for (const std::string& arg : {std::string("/tmp/with blanks/model 1.stl"),
                                std::string("/tmp/100%/x%20y.stl"), std::string("/tmp/a;rm -rf b"),
                                std::string("$(touch x) `y` 'q' \"z\"")}) {
    ASSERT_EQ(spawn_tool("args", {"args", out.string(), arg}), 1) << arg;
    EXPECT_EQ(read(out), "1\n" + arg + "\n");
  }
}

TEST_F(ToolRunner, PathProgramsAndTheSlicingBox) {
  const fs::path bin = base_ / "bin";
  fs::create_directories(bin);
  script("slicer", "exit 0", true, bin);
  ::setenv("PATH", ("rel::" + bin.string()).c_str(), 1);
  EXPECT_EQ(spawn_tool_path("slicer", {"slicer"}, 0), 1);
  EXPECT_TRUE(g_boxes.empty());

  EXPECT_EQ(spawn_tool_path("nosuchslicer", {"nosuchslicer"}, 0), 0);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0], "Background process: File or path is not found");
  EXPECT_EQ(g_boxes[1], "Trying to slice with the old EOS RPT Tools");
  g_boxes.clear();
  EXPECT_EQ(spawn_tool_path("nosuchslicer", {"nosuchslicer"}, 1), 0);
  EXPECT_EQ(g_boxes.size(), 1u);

  // A program that runs and fails gets no second box.
  g_boxes.clear();
  script("badslicer", "exit 2", true, bin);
  EXPECT_EQ(spawn_tool_path("badslicer", {"badslicer"}, 0), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ToolRunner, AnOverlongArgumentIsRefusedAtTheStart) {
  script("ok", "exit 0");
  EXPECT_EQ(spawn_tool("ok", {"ok", std::string(256 * 1024, 'x')}), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Background process: Argument list exceeds 1024 bytes");
}

TEST_F(ToolRunner, ReasonsByStartError) {
  struct Case {
    int error;
    int id;
  };
  const Case cases[] = {{ENOENT, 40620}, {E2BIG, 40618},  {ENOEXEC, 40621}, {EACCES, 40621},
                        {ENOMEM, 40622}, {EINVAL, 40619}, {EPERM, 40682},   {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(spawn_error_string_id(c.error), c.id) << c.error;
}

TEST_F(ToolRunner, ProgramsByAbsolutePathAndBatchSilence) {
  EXPECT_EQ(spawn_program("/bin/true", {"true"}), 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(spawn_program("/bin/false", {"false"}), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Background process: ", 0), 0u);
  g_boxes.clear();
  temp_files_state().batch_mode = 1;
  EXPECT_EQ(spawn_program("/nonexistent/tool", {"tool"}), 0);
  temp_files_state().batch_mode = 0;
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(spawn_program("relative/tool", {"tool"}), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
}

}  // namespace model_ops_tool_runner_test
