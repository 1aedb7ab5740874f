// The real 3D view turned frame by frame after the document's open of a
// model, for the orbit benchmark.
#include "app/orbit_run.h"

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/model_displays.h"
#include "app/shell_doc.h"
#include "app/view_dialog.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/ops/model_init.h"
#include "view/clip_state.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/surface_display.h"
#include "view/textured_drawing.h"
#include "view/view_state.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

wxGUIEventLoop* g_loop = nullptr;

void pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    while (g_loop->Pending()) g_loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (Clock::now() < end);
}

}  // namespace

bool UnitsAnswers::AskUnits(int* choice, const float*) {
  *choice = 1;
  return true;
}

std::int64_t model_triangle_count() {
  std::int64_t n = 0;
  if (!model_buffer) return n;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != ICKTXT) return true;
    if (const MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) n += c->tri_count;
    return true;
  });
  return n;
}

namespace {

int orbit_main(const std::string& file, int width, int height, int frames, int picks, int animate,
               int refreshes, OrbitRun* out) {
  static char name[] = "orbitbench";
  int wx_argc = 1;
  char* wx_argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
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
  UnitsAnswers answers;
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
      // Each refresh frees the buffers and draws the frame that builds them anew.
      for (int i = 0; i < refreshes; ++i) {
        refresh_model_displays();
        glFinish();
      }
      const auto t_refreshed = Clock::now();
      const ViewPoint centre{width / 2, height / 2};
      std::vector<ViewRecord> views(2);
      std::vector<AnimationStep> plan;
      if (animate >= 0) {
        view_state_save(&views[0]);
        view_state_save_extra(&views[0]);
        // A drag of a third of the view's width is a quarter turn.
        view->ApplyXform(1, {width / 3, centre.y}, {2 * width / 3, centre.y});
        view_state_save(&views[1]);
        view_state_save_extra(&views[1]);
        plan = animation_plan(views.size(), animate);
        frames = static_cast<int>(plan.size());
        glFinish();
      }
      const auto t_animate = Clock::now();
      if (animate >= 0) {
        for (const AnimationStep& step : plan) {
          apply_animation_step(views, step);
          glFinish();
        }
      } else {
        for (int i = 0; i < frames; ++i) {
          view->ApplyXform(1, centre, {centre.x + 10, centre.y});
          glFinish();
        }
      }
      const auto t3 = Clock::now();
      // Picks on a grid of about picks points over the view, row by row.
      const int columns = std::max(1, static_cast<int>(std::lround(std::sqrt(picks * double(width) / height))));
      const int rows = std::max(1, (picks + columns - 1) / columns);
      int hit = 0;
      for (int i = 0; i < picks; ++i) {
        const int x = (2 * (i % columns) + 1) * width / (2 * columns);
        const int y = (2 * (i / columns) + 1) * height / (2 * rows);
        int n = 0;
        if (view->GraphicPick(x, y, &n)) ++hit;
      }
      const auto t4 = Clock::now();
      *out = {seconds(t0, t1), seconds(t1, t2), seconds(t_animate, t3), seconds(t3, t4), frames, picks, hit,
              model_triangle_count(), surface_display_triangle_count(), textured_object_count(),
              textured_buffer_count()};
      out->refresh_s = seconds(t2, t_refreshed);
    }
    doc->DeleteAllViews();
    pump(20);
  }
  set_doc_dialogs(nullptr);
  docs->CloseDocuments(true);
  delete docs;
  frame->Destroy();
  pump(20);
  wxEventLoopBase::SetActive(nullptr);
  delete g_loop;
  wxEntryCleanup();
  return status;
}

}  // namespace

int run_orbit(const std::string& file, int width, int height, int frames, int picks, OrbitRun* out,
              int refreshes) {
  return orbit_main(file, width, height, frames, picks, -1, refreshes, out);
}

int run_orbit_animate(const std::string& file, int width, int height, int between, OrbitRun* out) {
  return orbit_main(file, width, height, 0, 0, between, 0, out);
}
