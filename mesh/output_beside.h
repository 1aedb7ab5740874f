// A new output file written beside its target and renamed over it when done.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// Mode bits of a new output file: those of the file it replaces, else 0666
// less the process's mask.
mode_t output_mode(const std::filesystem::path& target);

// Creates ".NAME.XXXXXX" in the target's folder with output_mode(target);
// returns its descriptor and sets *tmp to its path, or returns -1 with errno
// set.
int open_beside(const std::filesystem::path& target, std::string* tmp);
