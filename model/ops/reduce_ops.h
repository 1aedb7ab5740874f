// Reducing triangle models and STL files through the external tools: the
// reducer meshthin and the slab cutter meshslit.
//
// A model reduce writes the model's triangles to an exchange file in the
// private temporary folder, runs the reducer and reads its output back; the
// result is read and checked before the model is touched, and then takes the
// model's place in one step. Reduce File cuts an STL file on disk into slabs,
// reduces every slab on its own (the slabs' open borders stay as they are)
// and reads all reduced slabs back into one model at once. Every temporary
// file is removed on every way out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/reduce/reduce.h"

// Object kind of a reduced model's objects.
constexpr int32_t kKindReduced = 51;
// Most slabs of a cut (505 planes).
constexpr int kMaxSlabs = 506;

// The reducer's arguments for the files (format 0 exchange files, 1 binary
// STL), with the Reduce settings and the point tolerance.
std::vector<std::string> reducer_argv(const std::string& input, const std::string& output,
                                      int format);
// Runs meshthin with them; 1 when it exited with 0.
int reducer_run(const std::filesystem::path& input, const std::filesystem::path& output,
                int format);

// Reduces the model through the reducer: with replace the result takes the
// model's place (the model goes once the result is read), else it follows
// the model. Named with the model's name and the suffix in parentheses, its
// objects of kind 51. The result, or null (model unchanged).
int32_t* reduce_via_tool(int32_t* model, int replace, const char* suffix);

// Counts the triangles of an STL file and boxes them (min x, y, z, max x,
// y, z; an empty box is +-3.4028235e38). 0 when the file cannot be opened,
// the user stopped the scan, or the file broke before its first triangle
// (message 3047); a file broken later shows 3047 and keeps what was read.
int stl_file_scan(const std::filesystem::path& path, int* count, float box[6]);
// The same, the box copied only on success.
int stl_file_box(const std::filesystem::path& path, int* count, float box[6]);

// The slab cutter's arguments: the STL file cut into slabs (at most 506)
// along axis (1 x, 2 y, 3 z) of the box.
std::vector<std::string> cutter_argv(const std::string& input, const std::string& output_base,
                                     int slabs, int axis, const float box[6]);
// Cuts the STL file into slab files "<base without extension><i>.stl";
// without a box the file is scanned first. 1 when the cutter exited with 0.
int stl_file_cut(const std::filesystem::path& input, const std::filesystem::path& output_base,
                 int slabs, int axis, const float* box);

// The name of slab i of a base path.
std::filesystem::path slab_path(const std::filesystem::path& base, int i);

// Reduces slab i of chop_base into slab i of reduced_base for every slab,
// removing each input slab once reduced. 1 when all were reduced.
int reduce_pieces(const std::filesystem::path& chop_base,
                  const std::filesystem::path& reduced_base, int slabs);
// Reads all reduced slabs into one triangle model appended to the model,
// named after the STL file; the slab files are removed. The model, or null.
int32_t* read_pieces_merged(const std::filesystem::path& stl_path,
                            const std::filesystem::path& reduced_base, int slabs,
                            const char* suffix);
// Reduce File: the STL file cut into slabs along the axis, each reduced, all
// read back as one model (the scan's box, or the file scanned first). The
// model, or null.
int32_t* reduce_stl_file(const std::filesystem::path& path, int slabs, int axis,
                         const float* box, const char* suffix);

// The kernel reducer's parameters from the sixteen reduce settings.
ReduceParams reduce_params_from_settings();

// The in-process reduce of a triangle model with the kernel's reducer and
// the given settings: topology built when not yet, the name suffixed. The
// model, or null.
int32_t* reduce_model_inprocess(int32_t* model, int unused, const char* suffix,
                                const ReduceParams& params);
