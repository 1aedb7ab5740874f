// VDA-FS import into the model: curves, point sets and circles become 3D curve
// records collected in the curve collection (the NODE / INTERSET3 list at the
// start of the work buffer), surfaces become Bezier grid surfaces (NODE / VDA)
// with their trim groups, appended to the current insertion list of the model
// (the model's last child, or the group of the VDA-FS set being read).
//
// The entry is read_vdafs_file (formats/exchange_readers.h); its flags take
// kVdafsReadSetGroups.
#pragma once

#include <string>

#include <cstdint>
#include <filesystem>

#include "formats/exchange_readers.h"

// Each VDA-FS set becomes a group of its own, appended to the model.
constexpr int kVdafsReadSetGroups = 1;

// Program-wide settings of the import (the dispatcher sets them).
struct VdafsImportOptions {
  int point_sets = 1;           // PSET elements become polylines
  double tolerance = 0.01;      // degree reduction of surfaces
  int report_missing_end = 0;   // message 3130 when the file has no END element
};
extern VdafsImportOptions vdafs_import_options;

// What the last read found.
struct VdafsReadSummary {
  int sets_seen = 0;  // a BEGINSET was read (with set groups)
  int end_seen = 0;
  int curves = 0;     // curve records made
  int surfaces = 0;   // surface records inserted
  int cancelled = 0;
  // Elements the read passed over (a parse error, counts that do not agree,
  // a surface or curve that did not convert) and the first one's text.
  int problems = 0;
  std::string first_problem;
};
const VdafsReadSummary& vdafs_last_read();
