#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <filesystem>

#include "platform/folders.h"
#include "platform/spawn.h"

extern char** environ;

namespace platform_spawn_test {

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

TEST(Spawn, ASignalIsToldApartFromAnExitCode) {
  const SpawnResult killed = spawn_and_wait_program("/bin/sh", {"sh", "-c", "kill -TERM $$"});
  EXPECT_TRUE(killed.started);
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(killed.exit_code, 128 + SIGTERM);
  const SpawnResult exited = spawn_and_wait_program("/bin/sh", {"sh", "-c", "exit 143"});
  EXPECT_EQ(exited.signal, 0);
  EXPECT_EQ(exited.exit_code, 143);
}

TEST(Spawn, TheChildGetsItsOwnEnvironment) {
  ::setenv("RV_SPAWN_KEEP", "kept", 1);
  ::setenv("RV_SPAWN_SWAP", "old", 1);
  SpawnEnvironment env;
  env.variables = {{"RV_SPAWN_SWAP", "new value; $HOME"}, {"RV_SPAWN_ADD", "a"},
                   {"RV_SPAWN_ADD", "b"}};
  env.temp_folder = "/some/private dir";
  const char* check =
      "test \"$RV_SPAWN_KEEP\" = kept && test \"$RV_SPAWN_SWAP\" = 'new value; $HOME' && "
      "test \"$RV_SPAWN_ADD\" = b && test \"$TMP\" = '/some/private dir' && "
      "test \"$TEMP\" = \"$TMP\" && test \"$TMPDIR\" = \"$TMP\"";
  const SpawnResult r = spawn_and_wait_program("/bin/sh", {"sh", "-c", check}, env);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  // The parent's own environment is left alone.
  EXPECT_STREQ(std::getenv("RV_SPAWN_SWAP"), "old");
  EXPECT_EQ(std::getenv("RV_SPAWN_ADD"), nullptr);

  // Each name appears once.
  const std::vector<std::string> entries = build_child_environment(environ, env);
  int swaps = 0, adds = 0;
  for (const std::string& e : entries) {
    swaps += e.rfind("RV_SPAWN_SWAP=", 0) == 0;
    adds += e.rfind("RV_SPAWN_ADD=", 0) == 0;
  }
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(adds, 1);
  ::unsetenv("RV_SPAWN_KEEP");
  ::unsetenv("RV_SPAWN_SWAP");
}

TEST(Spawn, BadVariablesAreRefusedBeforeAnythingStarts) {
  for (const char* name : {"", "A=B"}) {
    SpawnEnvironment env;
    env.variables = {{name, "x"}};
    const SpawnResult r = spawn_and_wait_program("/bin/true", {"true"}, env);
    EXPECT_FALSE(r.started) << name;
    EXPECT_EQ(r.error, EINVAL) << name;
  }
  SpawnEnvironment env;
  env.variables = {{"A", std::string("x\0y", 3)}};
  EXPECT_EQ(spawn_and_wait_program("/bin/true", {"true"}, env).error, EINVAL);
  EXPECT_EQ(spawn_and_wait_program("/bin/true", {std::string("t\0", 2)}, {}).error, EINVAL);
}

TEST(Spawn, TheWaitCallsBackWhileTheChildRuns) {
  int calls = 0;
  const SpawnResult r =
      spawn_and_wait_program("/bin/sleep", {"sleep", "0.2"}, {}, [&] { ++calls; });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_GE(calls, 2);
}

TEST(Spawn, AStopAnswerEndsTheChildAtOnce) {
  SpawnEnvironment env;
  int asked = 0;
  env.should_stop = [&] { return ++asked >= 3; };
  const auto start = std::chrono::steady_clock::now();
  const SpawnResult r = spawn_and_wait_program("/bin/sleep", {"sleep", "20"}, env);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_GE(asked, 3);
}

TEST(Spawn, PathSearchTakesOnlyAbsoluteEntries) {
  const fs::path base = fs::temp_directory_path() / ("rv_pathsearch_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "a");
  fs::create_directories(base / "b");
  const auto make = [](const fs::path& p, bool exec) {
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fputs("#!/bin/sh\nexit 0\n", f);
    std::fclose(f);
    ::chmod(p.c_str(), exec ? 0755 : 0644);
  };
  make(base / "a" / "tool", false);  // not executable: skipped
  make(base / "b" / "tool", true);
  const std::string a = (base / "a").string(), b = (base / "b").string();
  EXPECT_EQ(find_program_in_path("tool", ("::" + a + ":.:rel:" + b).c_str()), base / "b" / "tool");
  EXPECT_EQ(find_program_in_path("tool", (a + ":").c_str()), fs::path());
  EXPECT_EQ(find_program_in_path("b/tool", base.c_str()), fs::path());
  EXPECT_EQ(find_program_in_path("", b.c_str()), fs::path());
  EXPECT_EQ(find_program_in_path("tool", nullptr), fs::path());
  // A relative entry is not searched even when it would find the program.
  const fs::path cwd = fs::current_path();
  fs::current_path(base);
  EXPECT_EQ(find_program_in_path("tool", "b:"), fs::path());
  fs::current_path(cwd);
  fs::remove_all(base);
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

}  // namespace platform_spawn_test
