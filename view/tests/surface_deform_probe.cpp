// The 3D view in a window of its own with a red 100 x 40 plate seen from
// above, driven line by line on its standard input for the deformation GUI
// test; it answers each line with one line on its standard output:
//   ready W H                 at start, the view's size in pixels
//   twist -> armed            a twist along x waits for the drag
//   (the drag's end) ended E ANGLE SAME   E 1 mouse, 0 key; SAME 1 when the
//                             plate's words are as before the drag
//   markers -> markers X1 Y1 X2 Y2   a section placed at joint 2 of a guide;
//                             the window points (y down) of the guide's
//                             joint and of the fix point's cross
//   redraw -> redrawn PENDING       every view drawn again
//   quit                      ends the program
#include <fcntl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "model/ops/model_init.h"
#include "surfaces/section_placement.h"
#include "view/interactive_deform.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"

// Leaks inside the toolkit's and Mesa's own libraries are not ours.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace {

class ProbeDocument : public wxDocument {
  wxDECLARE_DYNAMIC_CLASS(ProbeDocument);
};
wxIMPLEMENT_DYNAMIC_CLASS(ProbeDocument, wxDocument);

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int32_t* add_part(Words& record, const float colour[3]) {
  entity_set_color(record.data(), colour);
  Words g = node_list(GROUP, get_header_length_for_subtype(GROUP), {record});
  int32_t* part = lastinsert(model_buffer, model_buffer, g.data());
  if (!part) return nullptr;
  entity_set_draw_flags(part, 0, DRAW_VISIBLE | DRAW_SHADED);
  entity_set_draw_flags(rec_data(part), 0, DRAW_VISIBLE | DRAW_SHADED);
  return part;
}

// The window point (y from the top) of a model point in the single pane.
std::array<int, 2> window_point(const float p[3]) {
  const ViewPanes& v = view_panes();
  const PaneTransform& m = v.world_to_window[0];
  return {static_cast<int>(std::lround(m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3])),
          v.height - static_cast<int>(std::lround(m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]))};
}

int joint_two(int* number, float* weight) {
  *number = 2;
  *weight = 1;
  return 1;
}

class Probe : public wxApp {
 public:
  bool OnInit() override {
    model_init();
    frame_ = new wxFrame(nullptr, wxID_ANY, "Deform probe", wxPoint(0, 0), wxDefaultSize);
    frame_->SetClientSize(400, 400);
    SetTopWindow(frame_);
    docs_ = new wxDocManager;
    new wxDocTemplate(docs_, "Model", "*.*", wxString(), "stl", "Model", "3D View", wxCLASSINFO(ProbeDocument),
                      wxCLASSINFO(CShellView));
    wxDocument* doc = docs_->CreateDocument(wxString(), wxDOC_NEW);
    view_ = doc ? dynamic_cast<CShellView*>(doc->GetFirstView()) : nullptr;
    if (!view_) return false;
    view_->window()->SetSize(frame_->GetClientSize());
    frame_->Show();
    shell_services().surface_dialogs.section_parameters_dialog = joint_two;
    const float red[3] = {1.0f, 0.0f, 0.0f};
    Words plate = bezier_grid(4, 4, [](int i, int j) {
      return std::array<float, 3>{-50.0f + 100.0f / 3 * static_cast<float>(j - 1),
                                  -20.0f + 40.0f / 3 * static_cast<float>(i - 1), 0.0f};
    });
    const int32_t* part = add_part(plate, red);
    if (!part) return false;
    plate_ = part - model_buffer;
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
    timer_.Start(30);
    return true;
  }
  int OnExit() override {
    timer_.Stop();
    if (docs_) {
      docs_->CloseDocuments(true);
      delete docs_;
    }
    return wxApp::OnExit();
  }

 private:
  void look_down() {
    set_pane_viewports(view_->width(), view_->height());
    PaneCamera& c = view_panes().camera[0];
    c.eye = {0.0, 0.0, 500.0};
    c.target = {0.0, 0.0, 0.0};
    c.up = {0.0, 1.0, 0.0};
    pane_fit_camera(0, nullptr, 0);
    redraw_all_views("probe");
  }
  void poll() {
    if (!started_ && view_->window()->IsShownOnScreen() && view_->width() == 400 && view_->height() == 400) {
      started_ = true;
      look_down();
      say("ready " + std::to_string(view_->width()) + " " + std::to_string(view_->height()));
    }
    char buf[256];
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0) input_.append(buf, static_cast<std::size_t>(n));
    if (n == 0 && input_.empty()) {
      frame_->Close(true);
      return;
    }
    for (std::size_t end; (end = input_.find('\n')) != std::string::npos;) {
      const std::string line = input_.substr(0, end);
      input_.erase(0, end + 1);
      run(line);
    }
  }
  void run(const std::string& line) {
    if (line == "quit") {
      frame_->Close(true);
    } else if (line == "twist") {
      int32_t* part = model_buffer + plate_;
      InteractiveDeform d;
      d.record = part;
      d.mode = 10;
      d.axis = 1;
      set_bbox_force_recompute(1);
      get_record_bbox3d(part, d.box, 0);
      set_bbox_force_recompute(0);
      saved_.assign(part, rec_end(part));
      view_->window()->SetFocus();
      const bool armed = begin_interactive_deform(d, [this](int ended, const InteractiveDeform& v) {
        const int32_t* p = model_buffer + plate_;
        const bool same = std::vector<int32_t>(p, rec_end(p)) == saved_;
        char text[96];
        std::snprintf(text, sizeof text, "ended %d %.6f %d", ended, v.angle, same ? 1 : 0);
        say(text);
      });
      say(armed ? "armed" : "not armed");
    } else if (line == "markers") {
      markers();
    } else if (line == "redraw") {
      redraw_all_views("probe");
      say("redrawn " + std::to_string(section_markers_pending()));
    }
  }
  // A group with a straight guide of three Bezier segments along x at y 30
  // and one section below the plate; the section placed at joint 2 (x -15).
  void markers() {
    const std::ptrdiff_t group = lastinsert(model_buffer, model_buffer, node_list(GROUP, get_header_length_for_subtype(GROUP), {}).data()) - model_buffer;
    Words guides = node_list(DPROJSET, get_header_length_for_subtype(DPROJSET), {});
    std::vector<float> xs;
    for (int s = 0; s < 3; ++s)
      for (int k = 0; k < 4; ++k) xs.insert(xs.end(), {-45.0f + 30.0f * float(s) + 10.0f * float(k), 30.0f, 0.0f});
    Words guide = point_list(BEZ_CURV3, PDATA, 12, xs);
    const std::ptrdiff_t gs = lastinsert(model_buffer + group, model_buffer, guides.data()) - model_buffer;
    lastinsert(model_buffer + gs, model_buffer, guide.data());
    Words sections = node_list(SECTIONSET, get_header_length_for_subtype(SECTIONSET), {});
    const std::ptrdiff_t ss = lastinsert(model_buffer + group, model_buffer, sections.data()) - model_buffer;
    Words section = point_list(POLYL3, SECTION, 12, {-4, -30, -4, 4, -30, 4});
    int32_t* placed = lastinsert(model_buffer + ss, model_buffer, section.data());
    const int32_t* result = placed ? place_section_curve(placed) : nullptr;
    redraw_all_views("setsections");
    const float joint[3] = {-15.0f, 30.0f, 0.0f}, fix[3] = {0.0f, 0.0f, 0.0f};
    const auto a = window_point(joint), b = window_point(fix);
    if (!result) {
      say("markers none");
      return;
    }
    say("markers " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(b[0]) + " " +
        std::to_string(b[1]));
  }

  wxFrame* frame_ = nullptr;
  wxDocManager* docs_ = nullptr;
  CShellView* view_ = nullptr;
  wxTimer timer_;
  std::string input_;
  std::ptrdiff_t plate_ = 0;
  std::vector<int32_t> saved_;
  bool started_ = false;
};

}  // namespace

wxIMPLEMENT_APP(Probe);
