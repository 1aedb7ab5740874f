#include "app/program_folders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/folder_registry.h"
#include "core/shell.h"
#include "core/tests/env_var.h"

namespace app_program_folders_test {

namespace fs = std::filesystem;

namespace {

class ProgramFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rv-folders-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (auto set : {set_system_dir, set_home_dir, set_user_name, set_windows_dir,
                     set_materials_dir, set_textures_dir, set_primitives_dir, set_objlib_dir,
                     set_macros_dir})
      set(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

std::string login() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : "";
}

TEST_F(ProgramFolders, HomeFromTheEnvironment) {
  struct Case {
    const char* rv_homedir;
    const char* home;
    const char* expected;  // null: the program folder joined with the user name
  };
  const Case cases[] = {
      {"/data/rv home", "/home/x", "/data/rv home"},
      {nullptr, "/home/x", "/home/x"},
      {"", "/home/x", "/home/x"},
      {nullptr, nullptr, nullptr},
      {nullptr, "", nullptr},
  };
  for (const Case& c : cases) {
    EnvVar a("RV_HOMEDIR", c.rv_homedir), b("HOME", c.home);
    AppFolders f;
    f.program = dir_;
    f.home = "old";
    f.windows = "C:/WINDOWS";
    SetUserFolders(f);
    EXPECT_EQ(f.user, login());
    EXPECT_TRUE(f.windows.empty());
    if (c.expected) {
      EXPECT_EQ(f.home, fs::path(c.expected));
    } else {
      EXPECT_EQ(f.home, dir_ / login());
      struct stat st{};
      ASSERT_EQ(::stat(f.home.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
  EXPECT_FALSE(login().empty());
}

TEST_F(ProgramFolders, HandedToTheRegistry) {
  AppFolders f;
  f.program = dir_;
  f.home = dir_ / "home";
  f.user = "someone";
  register_app_folders(f);
  EXPECT_EQ(get_system_dir(), dir_);
  EXPECT_EQ(get_home_dir(), (dir_ / "home").string());
  EXPECT_EQ(get_user_name(), "someone");
  EXPECT_TRUE(get_windows_dir().empty());

  register_data_folders(dir_);
  EXPECT_EQ(get_materials_dir(), dir_ / "materials");
  EXPECT_EQ(get_textures_dir(), dir_ / "textures");
  EXPECT_EQ(get_primitives_dir(), dir_ / "primitives");
  EXPECT_EQ(get_objlib_dir(), dir_ / "objlib");
  EXPECT_EQ(get_macros_dir(), dir_ / "macros");
}

TEST_F(ProgramFolders, RegistrySetters) {
  // Long folders are kept whole.
  const std::string longer = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  EXPECT_EQ(set_textures_dir(longer.c_str()), 1);
  EXPECT_EQ(get_textures_dir(), fs::path(longer));
  EXPECT_EQ(set_textures_dir(nullptr), 0);
  EXPECT_TRUE(get_textures_dir().empty());

  // Without a registered home folder get_home_dir falls back to RV_HOMEDIR.
  EnvVar a("RV_HOMEDIR", "/from/env");
  EXPECT_EQ(get_home_dir(), "/from/env");
  EXPECT_EQ(set_home_dir("/registered"), 1);
  EXPECT_EQ(get_home_dir(), "/registered");
  EXPECT_EQ(set_home_dir(nullptr), 0);
  EXPECT_EQ(get_home_dir(), "/from/env");
}

TEST_F(ProgramFolders, ProgramDirIsTheApplicationsCopy) {
  app_folders().program = dir_;
  EXPECT_EQ(GetProgramDir(), dir_);
  app_folders() = AppFolders{};
}

}  // namespace

}  // namespace app_program_folders_test
