// exportbench: a model opened as File > Open does, then exported as the VR
// export command runs it (its levels, its texture copies), timed by stage.
//
//   exportbench --vrml OUT [--levels 1,3] [--bxm] FILE
//
// OUT is the command's path: with one level it is the file (".wrl" or ".bxm"
// added when missing), with several OUT_LOD<k>. Prints
//   stage open SECONDS
//   stage export SECONDS
//   count triangles_lod<k> N     per level written (0 for a level in error)
//   stage total SECONDS
//   peak_mb MB
// Exit status 0 when every level was written, 1 otherwise, 2 on bad usage.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_shell.h"
#include "bench/model_open.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/ops/model_init.h"
#include "texture/vrml_export.h"

namespace {

int print_box(const char* text) {
  std::printf("message %s\n", text ? text : "");
  return 1;
}

int usage() {
  std::fprintf(stderr, "usage: exportbench --vrml OUT [--levels 1,3] [--bxm] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  const char* out = nullptr;
  const char* file = nullptr;
  VrmlLevelSet levels;
  VrmlExportOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vrml") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
      for (int& u : levels.use) u = 0;
      for (const char* p = argv[++i]; *p; ++p) {
        if (*p == ',') continue;
        if (*p < '1' || *p > '3') return usage();
        levels.use[*p - '1'] = 1;
      }
    } else if (std::strcmp(argv[i], "--bxm") == 0) {
      options.bxm_only = 1;
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (!out || !file) return usage();
  model_init();
  bench_shell_install(argv[0], print_box);
  model_block_init();
  OpenedModel opened;

  Clock::time_point t = Clock::now();
  if (!open_model(file, "exportbench")) return 1;
  // The opened model's group, as the tree makes it current.
  int32_t* model = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_listdepth(c) == LEVEL_GROUP) model = c;
    return true;
  });
  std::printf("stage open %.6f\n", seconds_since(t));
  if (!model) {
    std::fprintf(stderr, "exportbench: no model group in %s\n", file);
    return 1;
  }

  t = Clock::now();
  levels.base = out;
  const VrmlLevelRun run =
      vrml_export_levels(model, levels, options, std::filesystem::path(file).parent_path());
  std::printf("stage export %.6f\n", seconds_since(t));
  bool all = true;
  std::size_t n = 0;
  for (int k = 0; k < 3; ++k) {
    if (!levels.use[k]) continue;
    const int64_t count = n < run.triangles.size() ? run.triangles[n] : 0;
    ++n;
    std::printf("count triangles_lod%d %" PRId64 "\n", k + 1, count);
    all = all && count > 0;
  }
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds_since(start), peak_mb());
  return all ? 0 : 1;
}
