// orbitbench: a model opened as the document opens it, then the real 3D view
// turned by mouse-drag steps.
//
//   orbitbench [--size WxH] [--frames N] FILE
//
// On $DISPLAY (an Xvfb of the caller's): a window of the size (default
// 1000x600) holds the program's view; FILE is opened by the document (the
// units question answered Millimeters), then the view is turned N times
// (default 100) by CShellView::ApplyXform with a 10 pixel drag, each frame
// finished (glFinish). Prints `stage open SECONDS`, `stage first_frame
// SECONDS`, `stage orbit SECONDS`, `count frames N`, `frames_per_second F`,
// `count model_triangles N` and `peak_mb MB`.
#include <sys/resource.h>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <GL/gl.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/model_init.h"
#include "view/redraw.h"
#include "view/shell_view.h"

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

std::int64_t model_triangles() {
  std::int64_t n = 0;
  if (!model_buffer) return n;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) n += c->tri_count;
    return true;
  });
  return n;
}

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

wxGUIEventLoop* g_loop = nullptr;

void pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    while (g_loop->Pending()) g_loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (Clock::now() < end);
}

int usage() {
  std::fprintf(stderr, "usage: orbitbench [--size WxH] [--frames N] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1000, height = 600, frames = 100;
  int a = 1;
  while (a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0) {
    if (std::strcmp(argv[a], "--size") == 0) {
      if (std::sscanf(argv[a + 1], "%dx%d", &width, &height) != 2 || width < 2 || height < 2) return usage();
    } else if (std::strcmp(argv[a], "--frames") == 0) {
      frames = std::atoi(argv[a + 1]);
      if (frames < 1) return usage();
    } else {
      return usage();
    }
    a += 2;
  }
  if (argc - a != 1) return usage();
  const std::string file = std::filesystem::absolute(argv[a]).string();

  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) {
    std::fprintf(stderr, "orbitbench: no display\n");
    return 2;
  }
  wxTheApp->OnInit();
  g_loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(g_loop);
  model_init();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "orbitbench", wxPoint(0, 0), wxDefaultSize);
  frame->SetClientSize(width, height);
  wxTheApp->SetTopWindow(frame);
  auto* docs = new wxDocManager;
  new wxDocTemplate(docs, "Model", "*.*", wxString(), "stl", "Model", "3D View", wxCLASSINFO(CShellDoc),
                    wxCLASSINFO(CShellView));
  Answers answers;
  set_doc_dialogs(&answers);
  int status = 0;
  wxDocument* doc = docs->CreateDocument(wxString(), wxDOC_NEW);
  auto* view = doc ? dynamic_cast<CShellView*>(doc->GetFirstView()) : nullptr;
  if (!view) {
    std::fprintf(stderr, "orbitbench: no view\n");
    status = 1;
  } else {
    view->window()->SetSize(frame->GetClientSize());
    frame->Show();
    const auto shown_by = Clock::now() + std::chrono::seconds(120);
    while (!view->IsWindowVisible() && Clock::now() < shown_by) pump(10);
    pump(50);
    const auto t0 = Clock::now();
    const int opened = static_cast<CShellDoc*>(doc)->OpenInFolder(file);
    const auto t1 = Clock::now();
    view->MakeCurrent();
    redraw_all_views("orbitbench");
    glFinish();
    const auto t2 = Clock::now();
    if (opened != 1) {
      std::fprintf(stderr, "orbitbench: cannot open %s\n", file.c_str());
      status = 1;
    } else {
      const ViewPoint centre{width / 2, height / 2};
      for (int i = 0; i < frames; ++i) {
        view->ApplyXform(1, centre, {centre.x + 10, centre.y});
        glFinish();
      }
      const auto t3 = Clock::now();
      const double orbit = seconds(t2, t3);
      std::printf("stage open %.6f\nstage first_frame %.6f\nstage orbit %.6f\ncount frames %d\n"
                  "frames_per_second %.2f\ncount model_triangles %" PRId64 "\n",
                  seconds(t0, t1), seconds(t1, t2), orbit, frames, orbit > 0 ? frames / orbit : 0.0,
                  model_triangles());
    }
    doc->DeleteAllViews();
    pump(20);
  }
  set_doc_dialogs(nullptr);
  std::printf("peak_mb %.1f\n", peak_mb());
  docs->CloseDocuments(true);
  delete docs;
  frame->Destroy();
  pump(20);
  wxEventLoopBase::SetActive(nullptr);
  delete g_loop;
  wxEntryCleanup();
  return status;
}
