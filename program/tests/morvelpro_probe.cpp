// The program as it ships, with one addition for the GUI tests: commands
// that have no menu row are sent to it by file. Every 100 ms it looks for
// "probe-in" in the folder RV_PROBE_DIR names, takes the file away and runs
// its lines:
//   menu ID      the command ID sent to the main frame, as a menu row does
//   report       "probe-out" written (through a temporary file, renamed):
//                one "key value" line each about the texture images
//                display, the mesh texture mapping window and the records
//                its Apply wrote, the pane layout with the panes' camera
//                targets, and which triangle models are drawn
// The executable is named "MorvelPro.probe" beside the program, so that it
// finds the program's data and starts as the same edition.
#define RV_PROGRAM_APP_ELSEWHERE
#include "program/MorvelPro.cpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/tests/command_file_poller.h"

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/model_list.h"
#include "texture/projection_areas.h"
#include "view/display_values.h"
#include "view/scene.h"

namespace {

namespace fs = std::filesystem;

// The bounding group's surfaces, the hidden ones among them, the first one's
// name and image name; the texturable surfaces of the model with a 56-word
// bounding area of that name whose block opens with tag 3456 = 1.
void report_records(std::ostream& out) {
  int32_t* group = nullptr;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (rec_subtype(c) == GROUP && std::string(get_record_name(c)) == kStlBoundingGroup) group = c;
      return group == nullptr;
    });
  int bsurfs = 0, hidden = 0;
  std::string name, image;
  if (group)
    rec_for_each_child(group, [&](int32_t* c) {
      if (rec_subtype(c) != BOUNDING) return true;
      if (bsurfs++ == 0) {
        name = get_record_name(c);
        if (const int32_t* a = bounding_image_area(c, model_buffer)) image = get_record_name(a);
      }
      hidden += get_record_display_state(c) == 0 ? 1 : 0;
      return true;
    });
  int areas = 0;
  if (model_buffer && !name.empty()) {
    TexturableSurfaceWalk w;
    for (int32_t* s = first_texturable_surface(model_buffer, &w); s; s = next_texturable_surface(&w))
      for (int32_t* a = next_bounding_area(s, model_buffer, nullptr); a; a = next_bounding_area(s, model_buffer, a)) {
        const int32_t* block = a + rec_headlen(a) + 18;
        if (rec_datalen(a) == 56 && block[0] == 3456 && block[1] == 1 && name == get_record_name(a)) ++areas;
      }
  }
  out << "group " << (group ? 1 : 0) << "\nbounding " << bsurfs << "\nhidden " << hidden << "\nname "
      << (name.empty() ? "-" : name) << "\nimage " << (image.empty() ? "-" : image) << "\nareas " << areas << "\n";
}

void report_dialog(std::ostream& out) {
  CStlTextureDialog* d = stl_texture_dialog();
  out << "teximages " << display_values().show_texture_images << "\n";
  out << "dialog " << (d && d->IsShown() ? 1 : 0) << "\n";
  if (!d) return;
  const StlTextureMapping& m = d->Mapping();
  out << "plane " << m.plane_set << "\nimage_set " << m.image_set << "\narea " << m.area_set << "\nchanges "
      << m.change_bits << "\nband " << (d->BandShown() ? 1 : 0) << "\nadvanced " << (d->AdvancedShown() ? 1 : 0) << "\nmarks " << d->MarkCount() << "\n";
  for (int i = 0; i < 4; ++i)
    out << "corner" << i << " " << m.corners[i][0] << " " << m.corners[i][1] << " " << m.corners[i][2] << "\n";
}

// "four" the layout (1 four panes), "active" the active pane, "pane0" to
// "pane4" each camera's target, "models" a 1 or 0 per triangle model
// (drawn or not), in the model's order.
void report_view(std::ostream& out) {
  const ViewPanes& v = view_panes();
  out << "four " << v.four_view << "\nactive " << v.active_pane << "\n";
  for (int p = 0; p < 5; ++p) {
    const auto& t = v.camera[static_cast<std::size_t>(p)].target;
    out << "pane" << p << " " << t[0] << " " << t[1] << " " << t[2] << "\n";
  }
  std::string models;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (rec_subtype(c) == ICKTXT) models += (entity_get_draw_flags(c, 0) & DRAW_VISIBLE) ? '1' : '0';
      return true;
    });
  out << "models " << (models.empty() ? "-" : models) << "\n";
}

class ProbeApp : public MorvelProApp {
 public:
  bool OnInit() override {
    if (!MorvelProApp::OnInit()) return false;
    const char* dir = std::getenv("RV_PROBE_DIR");
    dir_ = dir ? dir : "";
    poller_ = std::make_unique<CommandFilePoller>(dir_, [this](const std::string& line) { run(line); });
    return true;
  }
  int OnExit() override {
    poller_.reset();
    return MorvelProApp::OnExit();
  }

 private:
  void run(const std::string& line) {
    if (line.rfind("menu ", 0) == 0) {
      CommandFilePoller::menu_command(std::atoi(line.c_str() + 5));
    } else if (line == "report") {
      const fs::path out = dir_ / "probe-out", part = dir_ / "probe-out.part";
      {
        std::ofstream o(part);
        report_dialog(o);
        report_records(o);
        report_view(o);
      }
      std::error_code ec;
      fs::rename(part, out, ec);
    }
  }
  fs::path dir_;
  std::unique_ptr<CommandFilePoller> poller_;
};

}  // namespace

wxIMPLEMENT_APP(ProbeApp);
