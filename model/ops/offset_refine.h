// Offset, wireframe basket and refinement of triangle models through the
// tool programs meshoffs2 and meshfine2.
//
// A model is written to a numbered file in the private temporary folder, the
// tool runs on it, and its output is read and checked before the model tree
// changes. Offset results are inserted after their models, then each model is
// merged with its result and repaired into one shell; the stitching tolerance
// of that repair is the run's own, the user's settings are left as they were.
// Every temporary file is removed on every way out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Object kinds of the results.
constexpr int32_t kKindOffset = 13;
constexpr int32_t kKindRefine = 52;

// The offset tool's argument vector from the Offset settings; with basket the
// bars' thickness and "-w" "-p" inside instead of the offset distance.
std::vector<std::string> offset_tool_argv(const std::string& input, const std::string& output,
                                          bool basket, float thickness, float inside);
// Runs meshoffs2 on the exchange file input into output; 1 when it exited with 0.
int offset_tool_run(const std::filesystem::path& input, const std::filesystem::path& output);
int basket_tool_run(const std::filesystem::path& input, const std::filesystem::path& output,
                    float thickness, float inside);

// Reads the offset tool's output as the result of model: with replace in the
// model's place, else right after it; named display_name (its "(...)" ending
// dropped) with " (suffix)", objects of kind 13, the model's appearance. The
// result, or null (nothing changed) when the output cannot be read or holds
// no triangles.
int32_t* offset_read_result(int32_t* model, int replace, const std::filesystem::path& output,
                            const std::string& display_name, const char* suffix);

// Offsets each model (Offset settings). Each result follows its model; then
// every model with a result is merged with it and repaired. With several
// models the first that gives no result ends the run with null (the results
// made so far stay, unmerged). The last repaired result, or null.
int32_t* offset_via_tool(int replace, const char* suffix, int32_t* const* models, int count);
// The same making wireframe baskets (always from the reversed model), which
// are inserted after their models and neither merged nor repaired.
int32_t* basket_via_tool(int replace, const char* suffix, int32_t* const* models, int count,
                         float thickness, float inside);

// The top-level records of the model whose header word 77 holds id, by
// descending address.
std::vector<int32_t*> collect_by_run_id(int32_t id);

// The refiner's argument vector from the Refine settings.
std::vector<std::string> refiner_argv(const std::string& input, const std::string& output);
// Runs meshfine2 on the binary STL input into output; 1 when it exited with 0.
int refiner_run(const std::filesystem::path& input, const std::filesystem::path& output);
// Reads the refiner's STL output as the refined model: named display_name,
// objects of kind 52, with replace in the model's place. The result or null.
int32_t* refine_read_result(int32_t* model, int replace, const std::filesystem::path& output,
                            const std::string& display_name);
// Refines the model's triangles (Refine settings); the refined model, or
// null (the model unchanged).
int32_t* refine_via_tool(int32_t* model, int replace, const char* suffix);
