#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/shared_memory.h"

namespace platform_shared_memory_test {

namespace {

std::string unique_name(const char* stem) {
  return std::string(stem) + std::to_string(::getpid());
}

bool name_exists(const std::string& name, mode_t* mode = nullptr) {
  const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st {};
  ::fstat(fd, &st);
  if (mode) *mode = st.st_mode & 0777;
  ::close(fd);
  return true;
}

}  // namespace

TEST(SharedMemory, NameRule) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"view1", true},
      {"A-b_c.9", true},
      {"12345678901234567890123456789", true},    // 29
      {"123456789012345678901234567890", false},  // 30
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a b", false},
      {"\xc3\xa4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shared_memory_name_valid(c.name), c.ok) << c.name;
}

TEST(SharedMemory, ExclusiveUserOnlyAndRemovedOnClose) {
  const std::string name = unique_name("rvtest-block-");
  const mode_t old = ::umask(0);  // a lax umask must not widen the mode
  SharedMemoryBlock block;
  ASSERT_EQ(block.create(name, 1000), 0);
  ::umask(old);
  mode_t mode = 0;
  ASSERT_TRUE(name_exists(name, &mode));
  EXPECT_EQ(mode, 0600u);
  block.data()[999] = 7;
  EXPECT_EQ(block.create(name, 10), EBUSY);

  SharedMemoryBlock second;
  EXPECT_EQ(second.create(name, 1000), EEXIST);
  EXPECT_FALSE(second.is_open());
  EXPECT_TRUE(name_exists(name));  // the refused one removed nothing

  block.close();
  EXPECT_FALSE(name_exists(name));
  EXPECT_EQ(second.create("bad/name", 10), EINVAL);
  EXPECT_EQ(second.create(name, 0), EINVAL);
}

TEST(SharedMemory, ImageBlockSizeAndLimits) {
  const std::string name = unique_name("rvtest-image-");
  ASSERT_EQ(map_file(name.c_str(), 640, 480), 1);
  EXPECT_EQ(shared_image_block().size(), 921601u);
  EXPECT_EQ(shared_image_error(), 0);
  EXPECT_EQ(map_file(name.c_str(), 640, 480), 0);  // already holds one
  unmap_shared_image();
  EXPECT_FALSE(name_exists(name));

  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {100001, 1}, {1, 100001}}) {
    EXPECT_EQ(map_file(name.c_str(), w, h), 0);
    EXPECT_EQ(shared_image_error(), EINVAL);
  }
  EXPECT_EQ(map_file(nullptr, 1, 1), 0);
  EXPECT_FALSE(shared_image_block().is_open());
  EXPECT_FALSE(name_exists(name));
}

}  // namespace platform_shared_memory_test
