// Folders of the program.
#pragma once

#include <filesystem>
#include <string>

// Makes sure dir is a private folder of the user: created with mode 0700
// when missing; an existing one must be a real folder (not a symlink) owned
// by the user, and is then set to mode 0700. 1, or 0 with the reason in
// *why (may be null).
int make_private_folder(const std::filesystem::path& dir, std::string* why);
