// The About box's memory and disk texts: units chosen by size with 64-bit
// counts, the mount point in place of a drive letter.
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace app_about_box_test {

TEST(AboutBox, MemoryAndDiskTextsPickTheirUnits) {
  constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
  struct Disk {
    std::uint64_t bytes;
    const char* text;
  } disks[] = {
      {700, "700 bytes (/)"},          {50 * GiB, "51200 MB (/)"},  {150 * GiB, "150 GB (/)"},
      {99 * KiB, "101376 bytes (/)"},  {3 * TiB, "3072 GB (/)"},    {1ull << 60, ""},
  };
  for (const Disk& d : disks) EXPECT_EQ(about_disk_text(d.bytes, "/"), d.text) << d.bytes;
  EXPECT_EQ(about_memory_text(3 * GiB + GiB / 2), "3 GB");
  EXPECT_EQ(about_memory_text(512 * MiB), "512 MB");
  EXPECT_EQ(about_memory_text(700 * KiB), "700 kB");
  EXPECT_EQ(about_memory_text(8 * TiB), "8192 GB");
}

TEST(AboutBox, ThisMachineTellsItsMemoryAndTheFolderItsMount) {
  std::uint64_t mem = 0, disk = 0;
  std::string mount;
  EXPECT_TRUE(available_memory_bytes(&mem));
  EXPECT_GT(mem, 0u);
  ASSERT_TRUE(free_disk_bytes("/proc", &disk, &mount));
  EXPECT_EQ(mount, "/proc");
  ASSERT_TRUE(free_disk_bytes("/", &disk, &mount));
  EXPECT_EQ(mount, "/");
  EXPECT_FALSE(free_disk_bytes("/no/such/folder", &disk, &mount));
}

}  // namespace app_about_box_test
