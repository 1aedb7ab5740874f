// A new output file written beside its target and renamed over it when done.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// Mode bits of a new output file: those of the file it replaces, else
// new_file_mode() (as the program's saves).
mode_t output_mode(const std::filesystem::path& target);

// Creates a temporary file for target in its folder (create_temporary_beside,
// core/file_io.h) with output_mode(target), once stale temporary files of the
// folder are removed; returns its descriptor and sets *tmp to its path, or
// returns -1 with errno set. A target that exists (its links followed) and is
// no regular file is refused with errno not_regular_error's number
// (file_error_text words it).
int open_beside(const std::filesystem::path& target, std::string* tmp);
