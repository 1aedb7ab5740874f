// Separation of a triangle model at its parting line through the separation
// tool meshpart: the model goes to the tool as binary STL, the tool writes
// its up-facing, vertical and down-facing pieces as binary STL files, and the
// pieces come back as objects of their kinds, each group made then turned
// into one triangle model whose faces they are.
//
// Every file lies in the private temporary folder and is removed on every
// way out. The pieces are all read and checked before the model changes: a
// run that yields no piece, or one whose piece cannot be read, leaves the
// model as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Object kinds of the pieces.
constexpr int32_t kKindSepUp = 80;
constexpr int32_t kKindSepUpEdge = 81;
constexpr int32_t kKindSepVertical = 82;
constexpr int32_t kKindSepDown = 83;
constexpr int32_t kKindSepDownEdge = 84;

// The separation mode that splits at the parting line (STG_SEP_MODE).
constexpr int kSeparateAtPartingLine = 5;

// The split side of the parting-line page: 1 top, 0 bottom (not a setting).
int& separation_split_top();
// The vertical area tolerance of the parting-line page, 1 at every start
// (not a setting).
float& separation_vertical_area_tol();

// The tool's argument vector for the input STL and the output name.
std::vector<std::string> separation_tool_argv(const std::filesystem::path& input,
                                              const std::filesystem::path& output);

// Runs meshpart on input with output as its output name; 1 when it exited
// with 0 (a failure is reported by the tool runner).
int separation_tool_run(const std::filesystem::path& input, const std::filesystem::path& output);

// Separates the model (a group) as the separation mode says (only mode 5,
// at the parting line, does anything). The pieces are inserted where the
// model stood (replace 1, the model deleted) or after it (replace 0): the
// up-facing ones in a model named "<name> ((STL Upfacing))", then a group
// "<name> ((STL Vertical))" for the vertical ones and a group "<name>
// ((STL Downfacing))" for the down-facing ones (with STG_SEP_RESULT 1 each
// piece a model of its own). *count gets the number of pieces. The first
// group or model made, or null (the model untouched).
int32_t* separate_model(int32_t* model, int replace, int* count, const char* suffix);
