#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/folders.h"
#include "platform/spawn.h"

namespace fs = std::filesystem;

TEST(Spawn, ExitCodesAndFailedStarts) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool started;
    int exit_code;
  };
  const Case cases[] = {
      {"/bin/true", {"true"}, true, 0},
      {"/bin/false", {"false"}, true, 1},
      {"/bin/sh", {"any-name", "-c", "exit 3"}, true, 3},
      {"/bin/echo", {"echo", "a; exit 9"}, true, 0},  // no shell: one argument
      {"/nonexistent/tool", {"tool"}, false, -1},
      {"true", {"true"}, false, -1},                   // relative path refused
  };
  for (const Case& c : cases) {
    const SpawnResult r = spawn_and_wait_program(c.program, c.args);
    EXPECT_EQ(r.started, c.started) << c.program;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.program;
    EXPECT_EQ(r.error != 0, !c.started) << c.program;
  }
}

TEST(Folders, PrivateFolderIsMadeAndCheckedAndSymlinksRefused) {
  const fs::path base = fs::temp_directory_path() / ("rv_folders_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  std::string why;
  ASSERT_EQ(make_private_folder(base / "mine", &why), 1) << why;
  struct stat st {};
  ASSERT_EQ(::stat((base / "mine").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  fs::permissions(base / "mine", fs::perms::all);
  EXPECT_EQ(make_private_folder(base / "mine", &why), 1);
  ASSERT_EQ(::stat((base / "mine").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  fs::create_directory_symlink(base / "mine", base / "link");
  EXPECT_EQ(make_private_folder(base / "link", &why), 0);
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  { std::FILE* f = std::fopen((base / "file").c_str(), "w"); std::fclose(f); }
  EXPECT_EQ(make_private_folder(base / "file", &why), 0);
  fs::remove_all(base);
}
