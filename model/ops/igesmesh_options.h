// The options file of the external IGES-to-triangles converter igesmesh: one
// item a line, the triangulation settings as its numbers.
#pragma once

#include <filesystem>
#include <string>

// A file name as the converter reads it: "%" becomes "%25" and a blank
// "%20". False (nothing written) for a name holding a control character,
// which would start a line of its own.
bool igesmesh_escape_name(const std::string& name, std::string* out);

// The options text for the input and output file names; false for a name
// that igesmesh_escape_name refuses.
bool igesmesh_options_text(const std::string& input, const std::string& output, std::string* text);

// Writes the options file at path (mode 0600, replacing a file there only
// once it is complete). 1 when written; 0 when a name was refused or the
// file could not be written or closed.
int write_igesmesh_options(const std::filesystem::path& path, const std::string& input,
                           const std::string& output);
