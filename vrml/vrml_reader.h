// The VRML 1.0 and 2.0 reader. Not available in this edition yet: the entry
// says so and reads nothing.
#pragma once

#include <filesystem>

// 0 after "Reading VRML files is not available." was shown.
int read_vrml_file(const std::filesystem::path& path);
