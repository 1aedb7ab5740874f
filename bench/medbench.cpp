// medbench [--step N] [--keep] FOLDER PATTERN
//
// The medical slice import in batch mode with the program folder's module
// ("rvmedical.so") over the slice files of FOLDER whose names end in
// PATTERN (".dcm"), every N-th one segmented (1 by default). Without
// --keep the slices are skinned into a new "slc....stl" file in FOLDER;
// with it their curves stay in the model. Prints:
//   message TEXT      each box the import showed, then its final status text
//   stage import S    the import's time
//   count files N     the matching files
//   count slices N    the files segmented
//   count curves N    curves the module found
//   count points N    points of the sampled curves
//   count stl N       1 when an STL file was written
//   stage total S, peak_mb MB
// Exit status 0 when the import ran, 1 when it failed or the usage is wrong.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_shell.h"
#include "bench/stage_clock.h"
#include "core/shell.h"
#include "model/ops/medical_host.h"

#ifndef RV_PROGRAM_DIR
#define RV_PROGRAM_DIR ""
#endif

namespace {

int print_box(const char* text) {
  std::printf("message %s\n", text ? text : "");
  return 1;
}

int usage() {
  std::fprintf(stderr, "usage: medbench [--step N] [--keep] FOLDER PATTERN\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  int step = 1, keep = 0;
  const char* folder = nullptr;
  const char* pattern = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) {
      const char* s = argv[++i];
      const auto r = std::from_chars(s, s + std::strlen(s), step);
      if (r.ec != std::errc() || *r.ptr != '\0' || step < 1 || step > 10000) return usage();
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = 1;
    } else if (!folder) {
      folder = argv[i];
    } else if (!pattern) {
      pattern = argv[i];
    } else {
      return usage();
    }
  }
  if (!folder || !pattern) return usage();
  bench_shell_install(argv[0], print_box);
  shell_services().msg_box_yes_no = print_box;
  set_medical_library_path(std::filesystem::absolute(RV_PROGRAM_DIR) / "rvmedical.so");
  set_medical_options(1, keep, step, 0);

  const Clock::time_point t = Clock::now();
  MedicalImportReport report;
  const int result = import_medical_slices(std::filesystem::absolute(folder), pattern, &report);
  const double import_seconds = seconds_since(t);
  if (!report.status.empty()) std::printf("message %s\n", report.status.c_str());
  std::printf("stage import %.6f\n", import_seconds);
  std::printf("count files %d\ncount slices %d\ncount curves %d\ncount points %d\ncount stl %d\n",
              report.files, report.processed, report.curves, report.points, report.stl.empty() ? 0 : 1);
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds_since(start), peak_mb());
  return result ? 0 : 1;
}
