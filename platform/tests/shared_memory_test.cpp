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

TEST(FrameBlock, SizeAndLimits) {
  const std::string name = unique_name("rvtest-image-");
  // Quiet mode maps twice the remote screen of 640 x 480.
  ASSERT_EQ(map_file(name.c_str(), 1280, 960), 1);
  EXPECT_EQ(frame_block().memory.size(), 3686401u);
  int w = 0, h = 0;
  ASSERT_EQ(frame_block_dims(&w, &h), 1);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  EXPECT_EQ(frame_block_error(), 0);
  EXPECT_EQ(map_file(name.c_str(), 640, 480), 0);  // already holds one
  unmap_frame_block();
  EXPECT_FALSE(name_exists(name));

  for (auto [w2, h2] : {std::pair{0, 10}, {10, 0}, {100001, 1}, {1, 100001}}) {
    EXPECT_EQ(map_file(name.c_str(), w2, h2), 0);
    EXPECT_EQ(frame_block_error(), EINVAL);
  }
  EXPECT_EQ(map_file(nullptr, 1, 1), 0);
  EXPECT_FALSE(frame_block().memory.is_open());
  EXPECT_EQ(frame_block_pixels(), nullptr);
  EXPECT_EQ(frame_block_dims(&w, &h), 0);
  EXPECT_EQ(frame_block_status(), 0);
  EXPECT_EQ(set_frame_block_status(1), 0);
  EXPECT_FALSE(name_exists(name));
}

TEST(FrameBlock, StatusCodes) {
  const std::string name = unique_name("rvtest-status-");
  ASSERT_EQ(map_file(name.c_str(), 4, 2), 1);
  const unsigned char* last = frame_block_pixels() + 24;
  struct Case {
    int code;
    unsigned char byte;
    int read;
  };
  for (const Case c : {Case{1, 0, 1}, Case{2, 1, 2}, Case{3, 2, 3}, Case{4, 3, 4}, Case{7, 255, 0},
                       Case{0, 255, 0}}) {
    ASSERT_EQ(set_frame_block_status(c.code), 1);
    EXPECT_EQ(*last, c.byte) << c.code;
    EXPECT_EQ(frame_block_status(), c.read) << c.code;
  }
  unmap_frame_block();
}

}  // namespace platform_shared_memory_test
