// Hollowing through the module "shell10.so" of the program folder: its
// loading (absolute paths only), the job that hands it a model's triangles,
// the callbacks it reports through and the collector of the triangles it
// delivers, which become a GROUP holding one POLYHD of FACE records in the
// work buffer for the document to merge.
//
// Messages go through the shell services: 40601 and 40602 when the module or
// an entry is missing, 40668 when no triangle came back, 40669 when the
// module failed after delivering some. An accuracy of 0 or below (other than
// -1, half the wall) is refused before the module runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "model/ops/hollow_engine_block.h"

struct TriCell;

// ---- The module ------------------------------------------------------------------

// dlopen of an absolute path; null after 40601 "Could not load DLL %s,
// errorcode=%d" (a relative path is refused the same way).
void* load_library_or_report(const std::filesystem::path& file);
// dlsym; null for a null module, or after 40602 "Problem loading function %s
// from DLL %s" (without the message when report is false).
void* get_library_proc(void* module, const std::filesystem::path& file, const char* entry,
                       bool report = true);
void free_library(void* module);

// Where the module is looked for: the program folder's "shell10.so", unless
// a test set another path (empty: back to the program folder's).
std::filesystem::path hollow_library_path();
void set_hollow_library_path(const std::filesystem::path& path);
// Loads the module and looks up both entries: 1 when both were found.
int load_hollow_library();
// Frees the module, clears both entries; 1.
int unload_hollow_library();
// Whether "shellit" is there to call.
bool hollow_library_loaded();

// ---- Callbacks ---------------------------------------------------------------------

// Kind 0: the text on the progress window's first line, 1; kind 2: a Yes/No
// question, 1 for Yes; kind 3: an OK box, 0; any other kind: 1.
int hollow_message(const char* text, int kind);
// The tool progress poll: 0 once the user pressed Stop.
int hollow_progress(int percent);
// Appends the triangle to the collector (every hundredth shows "number of
// triangles: N" on the progress window's first line); 1. Null: 0.
int hollow_collect_triangle(const HollowTriangleRecord* triangle);
// Empties the collector.
void hollow_triangles_reset();
std::size_t hollow_triangle_count();
// The collected triangles as a GROUP holding one POLYHD of FACE records at
// the start of the work buffer, the collector emptied; null when it was
// empty.
int32_t* hollow_triangles_take();

// ---- The job -------------------------------------------------------------------------

struct HollowParams {
  float wall = 3.0f;       // "ShellMinDist"
  float accuracy = -1.0f;  // "ShellAccuracy": -1 half the wall
  int directions = 1;      // "ShellDirections"
};

struct HollowJob {
  TriCell* list = nullptr;  // the input triangles (freed by the caller)
  int count = 0;
};

// The accuracy handed to the module: half the wall for -1, else as given.
float hollow_accuracy(const HollowParams& p);
// The block filled from the parameters and triangles, run by the module. The
// result of "shellit" (0 when it did not run, failed or delivered nothing,
// and then the collector is empty). The caller reads the collector when it
// is not 0 and the user did not stop.
int run_hollowing(const HollowJob& job, const HollowParams& params);
