#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/instance_lock.h"

namespace fs = std::filesystem;

class InstanceLock : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rv-lock-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(InstanceLock, SecondTakerWaitsUntilTheFirstLetsGo) {
  const fs::path file = dir_ / "RVrunning.lock";
  const int first = instance_lock_take(file);
  ASSERT_GE(first, 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(instance_lock_take(file), -1);
  instance_lock_release(first);
  const int again = instance_lock_take(file);
  EXPECT_GE(again, 0);
  instance_lock_release(again);
}

TEST_F(InstanceLock, SymbolicLinkAndMissingFolderAreRefused) {
  const fs::path target = dir_ / "target";
  const fs::path link = dir_ / "link.lock";
  fs::create_symlink(target, link);
  EXPECT_EQ(instance_lock_take(link), -2);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(instance_lock_take(dir_ / "no-such" / "x.lock"), -2);
  instance_lock_release(-1);
}
