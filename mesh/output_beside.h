// A new output file written beside its target and renamed over it when done.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/file_io.h"

// Mode bits of a new output file: those of the file it replaces, else
// new_file_mode() (as the program's saves).
mode_t output_mode(const std::filesystem::path& target);

// Creates a temporary file beside the file a save to target replaces
// (replacement_target, core/file_io.h: links followed, a link to nothing or
// what is no regular file refused with its number in errno, which
// file_error_text words) with output_mode(target), once stale temporary files
// of that folder are removed; returns its descriptor and sets *tmp to its
// path, or returns -1 with errno set. replace_with_temporary(*tmp, target)
// puts it in place.
int open_beside(const std::filesystem::path& target, std::string* tmp);
