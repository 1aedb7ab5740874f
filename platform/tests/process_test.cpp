#include <gtest/gtest.h>

#include "platform/process.h"

namespace platform_process_test {

TEST(Process, ProgramFolderHoldsTheTestProgram) {
  auto dir = program_folder();
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The running test program, whatever its name.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_TRUE(std::filesystem::exists(dir / self.filename()));
  EXPECT_TRUE(std::filesystem::equivalent(dir, self.parent_path()));
}

TEST(Process, ExitEndsWithTheGivenCode) {
  EXPECT_EXIT(process_exit(3), testing::ExitedWithCode(3), "");
}

}  // namespace platform_process_test
