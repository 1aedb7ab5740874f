// The host of the segmentation module "rvmedical.so" (model/ops/medical_module.h):
// the module is loaded by absolute path for one import, segments every
// step-th slice file of a folder (taken in name order) and hands back each
// slice's outlines as cubic Bezier control points; the host samples them
// into closed 3D polylines (8 steps per segment) of one INTERSET3 slice
// record per slice. With "keep curves" the slices go into a GROUP
// "Segmentation slices" appended to the model's ROOT (with the folder as its
// file name); without, consecutive slices are joined into a triangle skin
// written to a new STL file "slcYYMMDD_hhmmss[NN].stl" beside the slices,
// whose name is created exclusively so that no existing file is touched.
//
// Everything runs on the caller's thread through the shell services: status
// texts, the file progress window with its Stop (the window's own loop
// handles the toolkit's events; the host takes none itself), and the
// question "Do you really want to stop the calculation?". The caller adds
// the new records to the model tree and redraws.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "model/ops/medical_module.h"

struct MedicalOptions {
  int batch = 0;        // 1: the host runs the slices with the module's parameter file
  int keep_curves = 0;  // 1: curves into the model; 0: an STL skin
  int file_choice = 0;  // 0 all files of the type, 1 the selected ones (kept, not used)
  int step = 1;         // every step-th slice file is segmented (1..10000)
};

// The options of the next import (the step is held to 1..10000). 1.
int set_medical_options(int batch, int keep_curves, int step, int file_choice);
const MedicalOptions& medical_options();

// Where the module is looked for: the program folder's "rvmedical.so",
// unless another path was set (empty: back to the program folder's).
std::filesystem::path medical_library_path();
void set_medical_library_path(const std::filesystem::path& path);

// Loads the module and resolves its entries (RvMedActive and
// RvMedCreateWindows only without batch). 1 when all are there and
// RvMedInit ran; 0 after the loader's message when the module does not load,
// or after "DLL function load failed (1)" (the module stays loaded).
int load_medical_plugin();
// RvMedEnd, then the module freed. 1.
int unload_medical_plugin();
bool medical_plugin_loaded();

// The cancel flag, set once the progress window's Stop (or Esc) was pressed
// and the user confirmed; a No clears it again. Polls the progress window.
int medical_cancel_poll();

// One segmented slice: an INTERSET3 record (header word 20 = 31) holding
// the slice's curves, turned so that the plane of its first curve with a
// valid normal lies parallel to XY.
struct MedicalSlice {
  std::vector<int32_t> record;  // empty when the slice gave nothing or was cancelled
  int curves = 0;               // what the module reported
  int points = 0;               // points of the sampled curves
};
// Runs the module on one slice file. Without a loaded module "DLL not
// loaded" and an empty slice.
MedicalSlice segment_slice(const MedicalParams& params, const std::filesystem::path& file);

// The slice files of the folder: regular files whose names end in the
// pattern (".dcm", case-insensitive; an empty pattern takes every file), in
// name order.
std::vector<std::filesystem::path> medical_slice_files(const std::filesystem::path& folder,
                                                       const std::string& pattern);

// Creates (O_EXCL) the first free name of "slc" + "%02d%02d%02d_%02d%02d%02d"
// of the time, then the same with "%02d" 01, 02, ... (up to 999), + ".stl",
// in the folder. Empty when none could be made.
std::filesystem::path create_medical_stl_name(const std::filesystem::path& folder, const std::tm& when);

// The time left, in seconds, as the status line estimates it: the mean time
// per file, or past five files the mean of it and the last five files' mean.
class MedicalTimeEstimate {
 public:
  // The file k (from 1) began `last` seconds after file k - 1.
  void add(int k, double last);
  double per_file() const;

 private:
  double mean_ = 0;
  double ring_[5] = {};
  int seen_ = 0;
};

struct MedicalImportReport {
  int files = 0;       // matching files
  int visited = 0;     // files gone through before the end or the stop
  int processed = 0;   // files segmented
  int empty = 0;       // segmented files without a curve
  int curves = 0;
  int points = 0;
  bool cancelled = false;
  std::string status;  // the final status text
  std::filesystem::path stl;  // the STL file written (empty when none)
  int32_t* group = nullptr;   // keep curves: the slices group in the model
};

// The import of the folder's slice files matching the pattern, with the
// options set. Answers the module's parameter-file result (1 in batch mode
// when the file was read; 1 after the module's own windows closed without
// batch); 0 when the module, its entries or its parameters failed.
int import_medical_slices(const std::filesystem::path& folder, const std::string& pattern,
                          MedicalImportReport* report = nullptr);

// Tests: options back to their start values, the module unloaded, the
// library path back to the program folder's.
void medical_host_reset();
