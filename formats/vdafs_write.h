// VDA-FS writer: a model subtree as a VDA-FS 2.0 file of 80-column cards
// (data in columns 1-72, a sequence number in 73-80, "\r\n" line ends):
// the HEADER element, a BEGINSET/ENDSET pair for every group, CURVE elements
// for curves and SURF elements of bicubic power-basis patches for Bezier and
// uniform cubic B-spline grid surfaces, and for a surface followed by its trim
// group, TRIM curves, CONS and FACE elements of its prepared loops.
//
// Sets never nest in the file: before a group inside a group opens its set,
// the outer set is closed, and it is opened again under its own name after
// the inner one; every ENDSET carries the number of the set it closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Program-wide options of the writer; the caller sets them before a write
// and clears them after it.
struct VdafsWriteOptions {
  int bezier_trims = 0;           // CONS elements as cubic Bezier segments fitted to the loops
  int fitted_trims = 0;           // TRIM curves as cubic Bezier segments fitted to the 3D images
  double trim_tolerance = 0.001;  // of the fitted TRIM curves
  int trimmed_surface_names = 0;  // trimmed surfaces named TSUR<n> instead of SUR<n>
  int system_names = 0;           // surfaces named by five characters that describe them
  int conversion_mode = 0;        // surfaces and their trims written transposed
};
extern VdafsWriteOptions vdafs_write_options;

// Writes the record's subtree to path (through a temporary file in the same
// folder, renamed over the path when everything was written); `name` goes
// into the header's file-name line. 1 when written; 0 after the failure was
// reported (the old file, if any, stays whole).
int write_vdafs_file(const int32_t* record, const std::string& name,
                     const std::filesystem::path& path);

// With on, a group whose name is a VDA-FS name (a letter first, then no
// blank, ",", "/", "=" or "$", at most 60 characters, no keyword) names its
// set instead of "ELEM<n>", its case kept (the repair program's error
// report). Off at start.
void vdafs_name_sets_by_groups(bool on);

// The text the writer makes for the subtree (the cards of the file).
std::string vdafs_text(const int32_t* record, const std::string& name);

// What the last write made.
struct VdafsWriteSummary {
  int curves = 0;    // CURVE elements
  int surfaces = 0;  // SURF elements
  int sets = 0;      // sets opened
};
const VdafsWriteSummary& vdafs_last_write();
