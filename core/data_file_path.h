// Paths of the small data files the core writes (machining positions and the
// like): a base folder, a subfolder, then "KIND_NAME".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The core's two base folders (choice 0 and any other) and its default
// subfolder; the application sets them, empty ones stand for the current
// folder and no subfolder.
std::filesystem::path& data_base_folder(int choice);
std::string& data_default_subfolder();

// base folder / (subfolder, or the default when null) / KIND_NAME. False, the
// path left alone, for an empty name or one holding a separator ("/" or
// "\\") or "..", which would leave the folder.
bool build_data_file_path(const char* subfolder, std::string_view kind, std::string_view name,
                          std::filesystem::path* out, int choice = 0);
