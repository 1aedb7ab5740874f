// Shared pieces of the tests of the hand-off to printing programs: the lines
// a fake printing program logged, and a group of slice records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/tests/text_file_util.h"
#include "core/alloc.h"

// The file's lines without their '\n'; none when it cannot be read.
inline std::vector<std::string> file_lines(const std::filesystem::path& p) {
  return lines_of(file_text(p));
}

// A GROUP of n INTERSET3 slice records, appended to the model.
inline int32_t* slice_group(int n) {
  std::vector<int32_t> g(128, 0);
  init_record(g.data(), NODE, GROUP);
  g.resize(static_cast<std::size_t>(rec_headlen(g.data())));
  set_record_name(g.data(), "slices");
  std::vector<int32_t> layer(128, 0);
  init_record(layer.data(), NODE, INTERSET3);
  layer.resize(static_cast<std::size_t>(rec_headlen(layer.data())));
  for (int i = 0; i < n; ++i) g.insert(g.end(), layer.begin(), layer.end());
  g[W_DATALEN] = static_cast<int32_t>(g.size()) - rec_headlen(g.data());
  return lastinsert(nullptr, model_buffer, g.data());
}
