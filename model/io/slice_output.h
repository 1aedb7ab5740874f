// Slice file output of a group of slice records (INTERSET3 layers).
#pragma once

#include <cstdint>
#include <filesystem>

// Slice file kinds.
enum SliceFileKind : int {
  SLICE_CLI = 6,
  SLICE_SLI = 7,
  SLICE_SSL = 8,
  SLICE_SLC = 9,
};

// Writes the group's slices to path in the kind's format: a CLI file
// (triangulate/slice_records.h) converted by an external converter program.
// The converters are not part of this edition yet: shows "Writing slice
// files is not available." and answers 0 (nothing written).
int write_slice_output(int32_t* group, const std::filesystem::path& path, int kind);
