#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/running_instance.h"
#include "model/temp_files.h"

namespace fs = std::filesystem;

namespace {

class RunningInstance : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    base_ = fs::temp_directory_path() / ("rv_running_" + std::to_string(::getpid()));
    fs::create_directories(base_);
    temp_files_reset();
    ASSERT_EQ(temp_dir_set(base_), 1);
  }
  void TearDown() override {
    running_mutex_release();
    set_another_instance_running(0);
    temp_files_reset();
    fs::remove_all(base_);
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) ::unsetenv(name);
    for (auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // What another process finds: its another_instance_running() as exit code.
  static int other_process_finds() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      running_mutex_create();
      ::_exit(another_instance_running());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path base_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

TEST_F(RunningInstance, SecondInstanceCountsAsSecondUntilTheFirstExits) {
  EXPECT_EQ(other_process_finds(), 0);  // nobody runs yet
  running_mutex_create();
  EXPECT_EQ(another_instance_running(), 0);
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(other_process_finds(), 1);
  running_mutex_release();
  EXPECT_EQ(other_process_finds(), 0);
}

TEST_F(RunningInstance, WithoutTemporaryFolderCountsAsSecond) {
  temp_files_reset();
  running_mutex_create();
  EXPECT_EQ(another_instance_running(), 1);
  EXPECT_EQ(recover_undo_files(), 1);  // a second instance leaves recovery alone
  set_another_instance_running(0);
  EXPECT_EQ(recover_undo_files(), 0);  // no folder to look in
}
