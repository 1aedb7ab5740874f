#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/instance_lock.h"

namespace platform_instance_lock_test {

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

// A held lock is seen as held and not removed; once let go it is free and
// goes; a holder whose file was removed meanwhile holds the new file.
TEST_F(InstanceLock, HeldLocksAreSeenAndFreeOnesRemoved) {
  const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(instance_lock_held(dir, "owner"), 0);  // missing
  const int fd = instance_lock_hold(dir_ / "owner");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(instance_lock_held(dir, "owner"), 1);
  EXPECT_EQ(instance_lock_remove_free(dir, "owner"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "owner"));
  EXPECT_EQ(instance_lock_hold(dir_ / "no-such" / "owner"), -2);
  instance_lock_release(fd);
  EXPECT_EQ(instance_lock_held(dir, "owner"), 0);
  EXPECT_EQ(instance_lock_remove_free(dir, "owner"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "owner"));
  EXPECT_EQ(instance_lock_remove_free(dir, "owner"), 0);
  fs::create_symlink(dir_ / "elsewhere", dir_ / "link");
  EXPECT_EQ(instance_lock_hold(dir_ / "link"), -2);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  ::close(dir);
}

}  // namespace platform_instance_lock_test
