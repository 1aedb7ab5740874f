#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/shell.h"
#include "model/temp_files.h"

namespace model_temp_files_test {

namespace fs = std::filesystem;

namespace {

std::string g_last_box;

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("rv_temp_files_" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR", "RV_HOMEDIR"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
    temp_files_reset();
    ShellServices s = shell_services_headless();
    s.msg_box_warn = [](const char* text) {
      g_last_box = text;
      return 1;
    };
    shell_services_install(s);
    g_last_box.clear();
  }
  void TearDown() override {
    temp_files_reset();
    shell_services_reset();
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR", "RV_HOMEDIR"}) unsetenv(name);
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(base_);
  }
  static std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  fs::path mine() const { return base_ / ("morvel-" + std::to_string(getuid())); }
  fs::path base_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

TEST_F(TempFiles, OnlyTempSetGivesItsPrivateSubfolderAndExportsIt) {
  setenv("TEMP", base_.c_str(), 1);
  ASSERT_EQ(temp_dir_init(), 1) << g_last_box;
  EXPECT_EQ(get_temp_dir(), mine());
  struct stat st {};
  ASSERT_EQ(::lstat(mine().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) EXPECT_EQ(env(name), mine().string()) << name;
  // A child started with the exported TMP finds the same folder.
  temp_files_reset();
  ASSERT_EQ(temp_dir_init(), 1);
  EXPECT_EQ(get_temp_dir(), mine());
}

TEST_F(TempFiles, SymlinkOrForeignFolderIsRefused) {
  fs::create_directories(base_ / "elsewhere");
  fs::create_directory_symlink(base_ / "elsewhere", mine());
  setenv("TMPDIR", base_.c_str(), 1);
  EXPECT_EQ(temp_dir_init(), 0);
  EXPECT_TRUE(get_temp_dir().empty());
  EXPECT_NE(g_last_box.find("symbolic link"), std::string::npos) << g_last_box;

  fs::remove(mine());
  fs::create_directory(mine());
  if (geteuid() != 0) GTEST_SKIP() << "a foreign folder needs root to make";
  ASSERT_EQ(::chown(mine().c_str(), 65534, 65534), 0);
  EXPECT_EQ(temp_dir_init(), 0);
  EXPECT_NE(g_last_box.find("another user"), std::string::npos) << g_last_box;
}

TEST_F(TempFiles, NumberedPathsTakeTheFirstFreeNumber) {
  ASSERT_EQ(temp_dir_set(base_), 1);
  const fs::path a = make_numbered_path({}, "RVcopypaste", "cvl");
  const fs::path b = make_numbered_path({}, "RVcopypaste", "cvl");
  EXPECT_EQ(a, mine() / "RVcopypaste000.cvl");
  EXPECT_EQ(b, mine() / "RVcopypaste001.cvl");
  EXPECT_TRUE(fs::exists(a));
  fs::remove(a);
  EXPECT_EQ(make_numbered_path({}, "RVcopypaste", "cvl"), a);
  EXPECT_EQ(make_numbered_path({}, "RVrepair", ""), mine() / "RVrepair000");
  EXPECT_EQ(make_numbered_path(base_ / "missing", "RVx", "stl"), mine() / "RVx000.stl");
  EXPECT_EQ(make_numbered_path(base_, "RVx", "stl"), base_ / "RVx000.stl");
  for (int i = 0; i < 1000; ++i)
    std::ofstream(base_ / ("RVfull" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") +
                           std::to_string(i)));
  EXPECT_TRUE(make_numbered_path(base_, "RVfull", "").empty());
}

TEST_F(TempFiles, EscapedToolPathsAndLogKeepsPercentSigns) {
  EXPECT_EQ(tool_path_escape_blanks("/a b/c d.stl"), "/a%20b/c%20d.stl");

  EXPECT_EQ(syslog_write("not open"), 0);
  setenv("RV_HOMEDIR", base_.c_str(), 1);
  { std::ofstream(base_ / "RVsystem.log") << "old run\n"; }
  ASSERT_EQ(syslog_open(), 1);
  EXPECT_EQ(syslog_write_text("100%d "), 1);
  EXPECT_EQ(syslog_write("done"), 1);
  syslog_close();
  std::ifstream in(base_ / "RVsystem.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "100%d done\n");
}

}  // namespace model_temp_files_test
