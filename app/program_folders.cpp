#include "app/program_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/folder_registry.h"

namespace {

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string login_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_name)
    return {};
  return found->pw_name;
}

}  // namespace

AppFolders& app_folders() {
  static AppFolders folders;
  return folders;
}

void SetUserFolders(AppFolders& folders) {
  folders.home.clear();
  folders.user.clear();
  folders.windows.clear();
  folders.user = login_name();
  if (const char* dir = env_value("RV_HOMEDIR")) {
    folders.home = dir;
  } else if (const char* home = env_value("HOME")) {
    folders.home = home;
  } else {
    folders.home = folders.program / folders.user;
    ::mkdir(folders.home.c_str(), 0700);  // an existing folder stays as it is
  }
}

const std::filesystem::path& GetProgramDir() { return app_folders().program; }

void register_app_folders(const AppFolders& folders) {
  set_system_dir(folders.program.c_str());
  set_home_dir(folders.home.c_str());
  set_user_name(folders.user.c_str());
  set_windows_dir(folders.windows.c_str());
}

void register_data_folders(const std::filesystem::path& program) {
  set_materials_dir((program / "materials").c_str());
  set_textures_dir((program / "textures").c_str());
  set_primitives_dir((program / "primitives").c_str());
  // The object library's folder of the settings, when they name one.
  if (get_objlib_dir().empty()) set_objlib_dir((program / "objlib").c_str());
  set_macros_dir((program / "macros").c_str());
}
