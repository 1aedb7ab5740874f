// Reducing a triangle file: read (binary or text STL, or an exchange file),
// weld and link, reduce, write the remaining triangles in the same kind of
// file. The core of the reducer program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mesh/reduce/reduce.h"

enum ReduceFileFormat : int { REDUCE_FILE_EXCHANGE = 0, REDUCE_FILE_STL = 1 };

struct ReduceFileRun {
  std::filesystem::path input;
  std::filesystem::path output;
  int format = REDUCE_FILE_STL;  // of both files
  float point_tolerance = 0.0f;  // 0: from the model's size
  ReduceParams params;
};

// Figures of a run.
struct ReduceFileStats {
  int64_t triangles_in = 0;
  int64_t triangles_out = 0;
};

// Runs the reduction; the output is written through a new file beside it
// renamed over it once complete. true; false with the reason in *why (the
// output then left as it was).
bool reduce_file(const ReduceFileRun& run, ReduceFileStats* stats, std::string* why);
