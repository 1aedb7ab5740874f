// Auto Repair, Z compensation, triangulated-surface repair and gap extrusion
// through the external repair program meshmend.
//
// repair_via_tool writes the model as a binary STL file into the temporary
// folder, runs meshmend on it and replaces the model by what the program
// writes back. Every output is read and checked before the source goes: a
// failed run, a missing or unreadable result or error-triangle file leaves the
// model as it was. All temporary files are removed on every path out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/ops/repair_drivers.h"

// Elements of the result flags array (11 ints, all 0 on the way in).
enum RepairResultFlag {
  REPAIR_FLAG_INTERSECTING = 0,
  REPAIR_FLAG_DUPLICATE = 1,
  REPAIR_FLAG_ISOLATED = 2,
  REPAIR_FLAG_AT_GAPS = 3,
  REPAIR_FLAG_MULTI_EDGE = 4,
  REPAIR_FLAG_OVERLAPPING = 5,
  REPAIR_FLAG_OPEN_HOLES = 8,
  REPAIR_FLAG_NORMAL_SWAP = 9,
  REPAIR_FLAG_GAP_CURVES = 10,
};
constexpr int kRepairResultFlags = 11;

// Paths of one run, each in the temporary folder.
struct RepairToolPaths {
  std::filesystem::path input;    // "RVrepair1NNN.stl"
  std::filesystem::path result;   // "RVrepair2NNN.stl"
  std::filesystem::path report;   // "RVrepair3NNN.vda"
  std::filesystem::path errors;   // "RVrepair4NNN.stl", the base of the error-triangle files
};

// The argument vector of an external operation (2 Auto Repair, 3 Z
// compensation, 4 triangulated-surface repair, 5 gap extrusion) on the
// model (or the listed models). Sets the model size, point tolerance and
// minimum error tolerance, and the tools' RV_MESHMEND. Empty for another
// operation.
std::vector<std::string> meshmend_external_argv(int32_t* model, const RepairToolPaths& paths,
                                                int operation, int32_t* const* list, int count);

// Runs the operation on the model (or, with a list, on the listed models
// together) and puts the result in its place. name_suffix is the text put in
// parentheses after the model's name; flags (may be null) get 1 for what was
// found (RepairResultFlag). The result group, or null (the model unchanged);
// the ROOT when an Auto Repair kept no triangle (the sources removed).
int32_t* repair_via_tool(int32_t* model, int delete_source, int operation,
                         const char* name_suffix, int* flags, int32_t* const* list, int count);

// Reads the program's outputs back for repair_via_tool: checks the result
// and the error-triangle files, then deletes the sources and inserts the
// result. The result group, or null (nothing changed, 40541 shown when the
// result cannot be read); the ROOT when an Auto Repair kept no triangle.
int32_t* repair_read_results(int32_t* model, int delete_source, int operation,
                             const RepairToolPaths& paths, const std::string& model_name,
                             const char* name_suffix, int* flags, int32_t* const* list, int count);

// A tool path as written into a job file: "%" becomes "%25", a blank "%20".
// Empty when the path holds a line break or another control character.
std::string job_path_escape(const std::string& path);

// Writes the argument list of a scheduled repair, one argument a line, for
// the batch processor. 1 when written and closed; 0 when a path holds a
// control character or the file cannot be written (no file is left).
int write_repair_job_file(const std::filesystem::path& job, const std::filesystem::path& input,
                          const std::filesystem::path& output);

// Appends a copy of the record (which may lie in a buffer that moves) as the
// last child of the model's ROOT, making room first; the copy in the model,
// or null for no record or no model. The clipboard and texture mapping take
// it as their callback.
int32_t* add_record_to_model(const int32_t* record);
