// Start-up check of the library's modules: all must be built for the same
// floating-point precision.
#pragma once

#include <cstdint>

#include "util/errtrap.h"

// A module's build record.
struct UtilBuildRecord {
  int32_t precision = 0;         // 1 when built for double precision
  int32_t version = 0;           // the module's own version
  const char* source = nullptr;  // the module's source path
};

// Checks record (when given) against the start-up module's own record and
// copies the own record into own_out (when given). Answers 1 when
// compatible; on a precision mismatch prints the diagnosis on the error
// stream and raises 16 to trap, or answers 0 without one.
int util_check_build_options(const UtilBuildRecord* record, UtilBuildRecord* own_out, UtilTrap* trap);

// Makes the next call fill the own record again.
void reset_util_check();
