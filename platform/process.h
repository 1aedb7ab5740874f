// Process-level services over POSIX.
#pragma once

#include <filesystem>

// Flushes the standard streams and ends the process with the given code.
[[noreturn]] void process_exit(int code);

// Folder of the running executable.
std::filesystem::path program_folder();
