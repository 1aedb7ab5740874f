// Hatch supports of a triangle model through the support generator propgen:
// the part and the support parameter block go to temporary files, the
// generated support meshes come back as new models after everything else in
// the model.
//
// The generated models are ICKTXT groups with the support mark (header word
// 22 bit 0) on the group and its first object, whose kind tells main
// supports (85), chain enforcements (86) and soft supports (87). Their names
// are the part's with the suffix in parentheses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The files of one run in the temporary folder: the part (binary STL), the
// parameter file, and the main, soft-support and chain-enforcement outputs.
struct SupportToolPaths {
  std::filesystem::path part, params, main, soft, chain;
};

// Generates the supports of the part (an ICKTXT group of the model): the first
// support model made, or null (nothing in the model changed) when the part
// has no mesh, the generator failed, an output could not be read or held no
// triangles. Every temporary file is removed on every way out.
int32_t* support_generate(int32_t* part, const char* suffix);

// Writes the support parameter block to the parameter file (message 2921 and
// 0 when that fails) and runs propgen on the paths. 1 when it exited with 0.
int support_tool_run(const SupportToolPaths& paths);

// Reads the outputs back as support models appended to the model, named
// after the part's display name with the suffix. Every output is read and
// checked before the model changes; numbered outputs (output_type 1) are
// merged into one model. The first support model, or null.
int32_t* support_read_results(int32_t* part, const SupportToolPaths& paths,
                              const std::string& part_name, const char* suffix);

// The numbered output name: "<base>-<letter><nnn>.stl", the base and the
// letter each left out when null.
std::string support_output_name(const char* base, const char* letter, int number);
