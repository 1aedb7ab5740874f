// The application's folders: the program folder (the executable's), the
// user's home folder and login name, and the Windows folder, which stays
// empty here. Start-up fixes them once and hands them to the folder registry
// of core/folder_registry.h, through which every library reads them.
#pragma once

#include <filesystem>
#include <string>

struct AppFolders {
  std::filesystem::path program;
  std::filesystem::path home;
  std::string user;
  std::filesystem::path windows;
};

// The application's own copies; start-up sets the program folder to
// program_folder() of platform/process.h (the executable's folder).
AppFolders& app_folders();

// Fills home, user and windows: the user is the login name; the home folder
// is RV_HOMEDIR when set, else HOME, else the program folder joined with the
// user name, which is then created (mode 0700) when missing; the Windows
// folder is empty.
void SetUserFolders(AppFolders& folders);

// The application's program folder.
const std::filesystem::path& GetProgramDir();

// Hands program folder, home folder, user name and Windows folder to the
// folder registry.
void register_app_folders(const AppFolders& folders);

// Sets the registry's materials, textures, primitives, object library and
// macros folders to those folders of the program folder; the object
// library's only when the settings named none.
void register_data_folders(const std::filesystem::path& program);
