// openbench: a model file opened as the document opens it.
//
//   openbench FILE
//   openbench --edit FILE
//
// Runs the document's open of FILE (file input, merge, model list and tree
// items, the units question answered Millimeters) without windows, then the
// view's first redraw hook. Prints `stage open SECONDS`, the open's own
// stages (`stage read`, `stage merge`, `stage tree`, `stage fit`, `stage
// redraw`), `stage total SECONDS`, `count tree_nodes N`, `count
// model_triangles N` and `peak_mb MB`.
//
// --edit: FILE opened and inserted again (two groups), then through the
// document's Edit handlers both groups cut, pasted, one deleted, Undo and
// Redo. Prints a stage and `count triangles_<step> N` for each of open,
// cut, paste, delete, undo and redo, and `count modified_after_cut 0|1`.
// Undo snapshots and the clipboard go to a scratch folder.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/orbit_run.h"
#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/model_init.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "app/undo_history.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Makes the nodes the selection, the first current.
void select_nodes(const std::vector<ModelNode*>& nodes) {
  selection_clear();
  for (ModelNode* n : nodes) selection_add(n);
  current_node = nodes.empty() ? nullptr : nodes.front();
}

std::vector<ModelNode*> group_nodes() {
  std::vector<ModelNode*> out;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->tree_kind == 2) out.push_back(n);
  return out;
}

int edit_bench(const char* file, Clock::time_point start) {
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/openbench-XXXXXX";
  if (!mkdtemp(scratch.data())) {
    std::fprintf(stderr, "openbench: cannot make a scratch folder\n");
    return 1;
  }
  struct Remove {
    std::string dir;
    ~Remove() { std::filesystem::remove_all(dir); }
  } remove{scratch};
  if (!temp_dir_set(scratch)) {
    std::fprintf(stderr, "openbench: no temporary folder\n");
    return 1;
  }
  model_init();
  model_block_init();
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  undo_history().Init();
  undo_history().SetOptions(1, 20);
  int ok = 1;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    const std::string path = std::filesystem::absolute(file).string();
    auto t = Clock::now();
    const auto step = [&](const char* name) {
      const auto now = Clock::now();
      std::printf("stage %s %.6f\ncount triangles_%s %" PRId64 "\n", name, seconds(t, now), name,
                  model_triangle_count());
      t = Clock::now();
    };
    ok = doc.OpenInFolder(path) == 1 && doc.LoadMyDocument(path, 0, nullptr, nullptr, 1) == 1 &&
         group_nodes().size() == 2;
    if (ok) {
      step("open");
      select_nodes(group_nodes());
      doc.SetModifiedFlag(0);
      doc.OnEditCut();
      step("cut");
      std::printf("count modified_after_cut %d\n", doc.IsModified() ? 1 : 0);
      select_nodes({model_list_head});
      doc.OnEditPaste();
      step("paste");
      const std::vector<ModelNode*> groups = group_nodes();
      select_nodes({groups.empty() ? model_list_head : groups.back()});
      doc.OnEditDelete();
      step("delete");
      doc.OnEditUndo();
      step("undo");
      doc.OnEditRedo();
      step("redo");
    }
    undo_history().ClearAll();
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  if (!ok) {
    std::fprintf(stderr, "openbench: cannot open %s twice\n", file);
    return 1;
  }
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds(start, Clock::now()), peak_mb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  if (argc == 3 && std::strcmp(argv[1], "--edit") == 0) return edit_bench(argv[2], start);
  if (argc != 2) {
    std::fprintf(stderr, "usage: openbench [--edit] FILE\n");
    return 2;
  }
  model_init();
  model_block_init();
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  int r = 0;
  double open_s = 0;
  std::size_t nodes = 0;
  std::int64_t triangles = 0;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    const auto t0 = Clock::now();
    r = doc.OpenInFolder(std::filesystem::absolute(argv[1]).string());
    open_s = seconds(t0, Clock::now());
    nodes = model_list_count();
    triangles = model_triangle_count();
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  if (r != 1) {
    std::fprintf(stderr, "openbench: cannot open %s\n", argv[1]);
    return 1;
  }
  const OpenStageTimes& st = last_open_stage_times();
  std::printf("stage read %.6f\nstage merge %.6f\nstage tree %.6f\nstage fit %.6f\nstage redraw %.6f\n", st.read,
              st.merge, st.tree, st.fit, st.redraw);
  std::printf("stage open %.6f\nstage total %.6f\ncount tree_nodes %zu\ncount model_triangles %" PRId64
              "\npeak_mb %.1f\n",
              open_s, seconds(start, Clock::now()), nodes, triangles, peak_mb());
  return 0;
}
