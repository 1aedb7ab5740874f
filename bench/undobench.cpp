// undobench: the undo history on a real model against saving it.
//
//   undobench --mode history|save FILE
//
// Opens FILE as File > Open does (stage open), then
//   history  records one model step (RecordStep, one snapshot), undoes it
//            (Undo: the after-state snapshot, then the restore) and redoes it
//            (Redo: the after-state restored): stages record, undo, redo;
//   save     saves the model as a native model file: stage save.
// Snapshots and the saved file go to a scratch folder removed at the end.
// Prints `stage NAME SECONDS` per stage, `stage work SECONDS` (the stages
// after open), `stage total SECONDS`, `count model_triangles N` (after the
// last stage) and `peak_mb MB`.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_shell.h"
#include "bench/scratch_folder.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/temp_files.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

std::int64_t model_triangles() {
  std::int64_t n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) n += c->tri_count;
    return true;
  });
  return n;
}

int fail(const char* what) {
  std::fprintf(stderr, "undobench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  bench_open_catalogue(argv[0]);
  if (argc != 4 || std::strcmp(argv[1], "--mode") != 0 ||
      (std::strcmp(argv[2], "history") != 0 && std::strcmp(argv[2], "save") != 0)) {
    std::fprintf(stderr, "usage: undobench --mode history|save FILE\n");
    return 2;
  }
  const bool history = std::strcmp(argv[2], "history") == 0;
  model_init();

  ScratchFolder folder("undobench");
  if (!folder.ok()) return 1;
  const std::string& scratch = folder.path();
  // Snapshots go to the scratch folder, never to the user's own temporary
  // folder, where the program would offer them for recovery.
  if (!temp_dir_set(scratch)) return fail("no temporary folder");

  auto t0 = Clock::now();
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(argv[3], &result, &short_name, &base_name, &records)) return fail("cannot open");
  if (!merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return fail("cannot merge");
  auto t1 = Clock::now();
  std::printf("stage open %.6f\n", seconds(t0, t1));
  const auto work_start = t1;

  if (history) {
    UndoHistory& h = undo_history();
    h.Init();
    if (!h.RecordStep("Bench", undo_model_snapshot)) return fail("cannot record");
    auto t2 = Clock::now();
    int32_t* entity = nullptr;
    if (!h.Undo(&entity)) return fail("cannot undo");
    auto t3 = Clock::now();
    if (!h.Redo(&entity)) return fail("cannot redo");
    auto t4 = Clock::now();
    std::printf("stage record %.6f\nstage undo %.6f\nstage redo %.6f\n", seconds(t1, t2),
                seconds(t2, t3), seconds(t3, t4));
    std::printf("stage work %.6f\n", seconds(work_start, t4));
    std::printf("count model_triangles %" PRId64 "\n", model_triangles());
    h.ClearAll();
  } else {
    ModelNode* root = ModelListAdd(nullptr, nullptr, "root");
    model_node_set_entity(root, model_buffer);
    if (!output_model_file(nullptr, std::filesystem::path(scratch) / "save.rv", OUT_NATIVE))
      return fail("cannot save");
    auto t2 = Clock::now();
    std::printf("stage save %.6f\n", seconds(t1, t2));
    std::printf("stage work %.6f\n", seconds(work_start, t2));
    std::printf("count model_triangles %" PRId64 "\n", model_triangles());
  }
  model_list_free();
  model_release_meshes();
  std::printf("stage total %.6f\n", seconds(start, Clock::now()));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
