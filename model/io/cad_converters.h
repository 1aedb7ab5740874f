// External CAD converters: programs in the program folder that turn IGES,
// CATIA, UG, Pro/E, STEP and CATIA V5 models into VDA-FS (or IGES, which
// igestovda then turns into VDA-FS).
//
// Each entry reserves its output file in the temporary folder (the path goes
// to *out as soon as it is reserved, also when the entry then fails; the
// caller removes that file in every case), starts the converter with an
// argument vector (no shell; real paths, no short forms) and waits for it.
// 1 when the converter ran and exited with 0, else 0 (reported).
//
// catiatovda, ugtoiges, proetoiges and v5catiatoiges have no counterpart in
// this edition: their entries say "converter not available" and start
// nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The folder the converters are started from; empty: the program's folder.
extern std::filesystem::path converter_folder;

int convert_iges_to_vda(const std::filesystem::path& source, std::filesystem::path* out,
                        int force_oa, int unit_flag);
int convert_catia_to_vda(const std::filesystem::path& source, std::filesystem::path* out);
int convert_ug_to_iges(const std::filesystem::path& source, std::filesystem::path* out);
int convert_proe_to_iges(const std::filesystem::path& source, std::filesystem::path* out);
int convert_step_to_iges(const std::filesystem::path& source, std::filesystem::path* out);
int convert_catiav5_to_iges(const std::filesystem::path& source, std::filesystem::path* out);

// Whether the converters that read files of the type (model/io/file_input.h:
// FT_IGES igestovda; FT_STEP steptoiges and igestovda) are in the converter
// folder. The types whose converters are not available: false.
bool converters_present(int type);

// The argument vectors (program name first), for the settings of
// surface_input_settings.
std::vector<std::string> igestovda_arguments(const std::string& source, const std::string& output,
                                             int force_oa, int unit_flag);
std::vector<std::string> catiatovda_arguments(const std::string& source, const std::string& output);
std::vector<std::string> to_iges_arguments(const char* program, const std::string& source,
                                           const std::string& output, const std::string& config);
