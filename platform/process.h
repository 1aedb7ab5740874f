// Process-level services over POSIX.
#pragma once

#include <filesystem>

// Flushes the standard streams and ends the process with the given code.
[[noreturn]] void process_exit(int code);

// Absolute path of the running executable; empty when it cannot be read.
std::filesystem::path executable_path();
// Folder of the running executable (the current folder when its path cannot be read).
std::filesystem::path program_folder();
