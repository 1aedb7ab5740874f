// The project files of the batch jobs that the batch-process dialog queues:
// the argument file of the IGES triangulation program igesmesh (with the file
// input settings) and of the repair program meshmend, one item a line, the
// file names escaped as the tools read them (igesmesh_escape_name).
#pragma once

#include <filesystem>
#include <string>

// Each writes the project at path (mode 0600); 1 when written, 0 when a name
// was refused or the file could not be written.
int triangulate_project_write(const std::filesystem::path& path, const std::string& output,
                              const std::string& input);
int repair_project_write(const std::filesystem::path& path, const std::string& output,
                         const std::string& input);
