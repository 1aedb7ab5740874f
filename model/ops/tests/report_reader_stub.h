// A stand-in for the error report reader: a set-groups read runs
// report_sets, which appends the groups the report would give.
#pragma once

#include <filesystem>
#include <functional>

#include "model/ops/error_sets.h"

inline std::function<void()> report_sets;
inline int report_reads = 0;

inline int fake_report_reader(const std::filesystem::path&, int flags, int) {
  ++report_reads;
  if (flags != kVdafsSetGroups || !report_sets) return 0;
  report_sets();
  return 1;
}
