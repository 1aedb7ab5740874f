// The program's folders, fixed once at start-up and read by every library:
// the program folder, the user's home folder, the login name, the Windows
// folder (always empty here) and the five data folders.
//
// A setter takes a text or null: a text is stored whole and the answer is 1;
// null empties the folder and the answer is 0. Getters return the stored
// value, empty when none was set. The home folder's getter is get_home_dir of
// core/shell.h, which answers the stored home folder once one is set.
#pragma once

#include <filesystem>
#include <string>

int set_system_dir(const char* dir);
std::filesystem::path get_system_dir();

int set_home_dir(const char* dir);
// The stored home folder; empty when none was set (get_home_dir then falls
// back to the environment).
std::filesystem::path registered_home_dir();

int set_user_name(const char* name);
std::string get_user_name();

int set_windows_dir(const char* dir);
std::filesystem::path get_windows_dir();

int set_materials_dir(const char* dir);
std::filesystem::path get_materials_dir();

int set_textures_dir(const char* dir);
std::filesystem::path get_textures_dir();

int set_primitives_dir(const char* dir);
std::filesystem::path get_primitives_dir();

int set_objlib_dir(const char* dir);
std::filesystem::path get_objlib_dir();

int set_macros_dir(const char* dir);
std::filesystem::path get_macros_dir();
