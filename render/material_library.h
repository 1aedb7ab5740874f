// The material library: a folder of small files, one material per file.
//
// A ".mat" file is text, one "KEYWORD value" per line after the first line
// "RVMATERIAL 1.1": NAME (the rest of the line, blanks included), RED, GREEN,
// BLUE, AMBIENT, DIFFUSE, SPECULAR, SHININESS, EMISSION, MIRRORING,
// TRANSPARENCY, REFRINDEX, BUMP. Keywords match exactly (letter case counts),
// others are ignored, a repeated keyword keeps its last value and a missing
// one the default. Numbers are written "%.5f" and read in the C locale; a
// value that is no number reads as 0. Files are written with "\n" line ends
// through a temporary beside the target; CR-LF is accepted on reading.
// Older record-format files are named "cmat_<name>..." (read_cmat_file).
// Nothing here needs the GUI; the folder is always passed in, the process's
// current folder is never changed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/materials.h"

struct MaterialValues {
  std::string name;
  double rgb[3] = {1.0, 1.0, 1.0};
  double factor[kMaterialFactors] = {0.2, 0.8, 0.0, 0.0, 0.0, 0.0, 0.0, 1.6, 0.0};
};

constexpr const char* kMaterialFileHeader = "RVMATERIAL 1.1";
constexpr const char* kDefaultMaterialFileName = "defmat";
constexpr std::size_t kMaterialNameMax = kMaterialNameSize - 1;

// The 13 defaults: "defmat", white, ambient 0.2, diffuse 0.8, refraction
// index 1.6, the rest 0.
void material_file_defaults(MaterialValues& v);
// Every value in its range: a name of 1..99 characters, colour and factors
// 0..1, the refraction index at least 0.01.
bool material_values_valid(const MaterialValues& v);

// The names of the folder's files matching "*.mat", then those matching
// "cmat_*" (both case-insensitive), each once, sorted by name ignoring
// case. Empty when the folder cannot be read.
std::vector<std::string> list_material_library(const std::filesystem::path& folder);

// The library file name of a material: the last piece of the name after any
// "/" (".", ".." and an empty piece give "defmat") followed by ".mat".
std::string material_file_name(const std::string& material_name);

// Reads folder/file as a ".mat" file, starting from the defaults; false when
// it cannot be opened.
bool read_material_file(const std::filesystem::path& folder, const std::string& file, MaterialValues& v);
// Writes the values as folder/file, replacing it whole; false (the old file
// whole) when it cannot be written.
bool write_material_file(const std::filesystem::path& folder, const std::string& file,
                         const MaterialValues& v);
// The text write_material_file writes.
std::string material_file_text(const MaterialValues& v);

// A library entry as the Load button takes it: "cmat_*" files through
// read_cmat_file, the others as ".mat"; false when the file cannot be read
// or its values are not valid.
bool load_material_library_entry(const std::filesystem::path& folder, const std::string& file,
                                 MaterialValues& v);

// Whole names compared ignoring letter case.
bool material_names_equal(const std::string& a, const std::string& b);
bool material_name_listed(const std::vector<std::string>& names, const std::string& name);
// The name itself when it is not listed, else name2, name3, ...
std::string free_material_name(const std::vector<std::string>& names, const std::string& name);
