#include <gtest/gtest.h>

#include "platform/process.h"

TEST(Process, ProgramFolderHoldsTheTestProgram) {
  auto dir = program_folder();
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(std::filesystem::exists(dir / "platform_process_test"));
}

TEST(Process, ExitEndsWithTheGivenCode) {
  EXPECT_EXIT(process_exit(3), testing::ExitedWithCode(3), "");
}
