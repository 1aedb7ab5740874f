// openbench: a model file opened as the document opens it.
//
//   openbench FILE
//
// Runs the document's open of FILE (file input, merge, model list and tree
// items, the units question answered Millimeters) without windows, then the
// view's first redraw hook. Prints `stage open SECONDS`, the open's own
// stages (`stage read`, `stage merge`, `stage tree`, `stage fit`, `stage
// redraw`), `stage total SECONDS`, `count tree_nodes N`, `count
// model_triangles N` and `peak_mb MB`.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/model_init.h"
#include "model/model_list.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

class Answers : public DocDialogs {
 public:
  bool RunOpen(OpenDialogRequest&) override { return false; }
  bool RunSave(SaveDialogRequest&) override { return false; }
  bool AskPassword(bool, std::string*) override { return false; }
  bool AskUnits(int* choice, const float*) override {
    *choice = 1;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  if (argc != 2) {
    std::fprintf(stderr, "usage: openbench FILE\n");
    return 2;
  }
  model_init();
  model_block_init();
  Answers answers;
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
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) != ICKTXT) return true;
      if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) triangles += c->tri_count;
      return true;
    });
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  if (r != 1) {
    std::fprintf(stderr, "openbench: cannot open %s\n", argv[1]);
    return 1;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const OpenStageTimes& st = last_open_stage_times();
  std::printf("stage read %.6f\nstage merge %.6f\nstage tree %.6f\nstage fit %.6f\nstage redraw %.6f\n", st.read,
              st.merge, st.tree, st.fit, st.redraw);
  std::printf("stage open %.6f\nstage total %.6f\ncount tree_nodes %zu\ncount model_triangles %" PRId64
              "\npeak_mb %.1f\n",
              open_s, seconds(start, Clock::now()), nodes, triangles, static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}
