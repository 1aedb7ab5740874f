#include "commands/groove_command.h"

#include <wx/event.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/input_lock.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/groove_measure.h"
#include "surfaces/curve_sets.h"

namespace {

GrooveDialogHooks g_hooks;
std::string g_report_path;

constexpr int kProfileSteps = 64;  // resolution level 6

}  // namespace

GrooveDialogHooks& groove_dialog_hooks() { return g_hooks; }
void groove_dialog_hooks_reset() { g_hooks = GrooveDialogHooks{}; }

bool groove_measure_enabled() {
  return g_hooks.run_dialog && update_rule_enabled(UpdateRule::kCommonSingleNotRecording);
}

namespace {

// The dialog's answer kept as the groove settings.
void store_groove_values(const GrooveParams& p, const std::string& path) {
  GrooveMeasureValues& gm = operation_values().groove;
  gm.projection_direction = p.axis;
  gm.projection_length = p.profile_length;
  gm.cross_length = p.cross_length;
  gm.cross_distance = p.cross_distance;
  gm.sample_distance = p.sample_distance;
  gm.sample_count = p.samples;
  gm.file_name = path;
}

// Step 1 on a B-spline curve: the dialog, then the cross sections along the
// curve made current. The sections, or null.
int32_t* make_cross_sections(int32_t* curve) {
  GrooveMeasureValues& gm = operation_values().groove;
  GrooveParams& p = groove_params();
  std::vector<int32_t> poly;
  gm.projection_length = curve_to_polyline(curve, kProfileSteps, poly);
  p.axis = gm.projection_direction;
  p.profile_length = gm.projection_length;
  p.cross_length = gm.cross_length;
  p.cross_distance = gm.cross_distance;
  p.sample_distance = gm.sample_distance;
  p.samples = gm.sample_count;
  g_report_path = gm.file_name;
  if (!g_hooks.run_dialog(&p, &g_report_path)) return nullptr;
  store_groove_values(p, g_report_path);
  const std::ptrdiff_t at = curve - model_buffer;
  undo_history().RecordStep("Groove Measure", undo_model_snapshot);
  BeginBusyCursor();
  int32_t* set = groove_cross_sections(model_buffer + at, gm.projection_direction, gm.projection_length,
                                       gm.cross_distance, gm.sample_distance, gm.sample_count);
  EndBusyCursor();
  if (!set) return nullptr;
  DocumentServices& doc = document_services();
  if (doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, set, 1, 1);
  if (doc.refresh_node_and_fit) doc.refresh_node_and_fit(current_node, 0);
  doc_set_modified(1);
  if (doc.redraw_all_views) doc.redraw_all_views("OnGrooveMeasure::OnGrooveMeasure");
  return set;
}

}  // namespace

int OnGrooveMeasure() {
  if (!groove_measure_enabled()) return 0;
  int32_t* rec = model_node_entity(current_node);
  if (!rec) return 0;
  int done = 0;
  if (get_record_listdepth(rec) == LEVEL_SUBOBJECT && get_record_curve_form(rec) == BSPLINE) {
    rec = make_cross_sections(rec);
    if (!rec) return 0;
    done = 1;
  }
  // Sections, just made or chosen: measured with the groove settings.
  if (get_record_listdepth(rec) != LEVEL_OBJECT) return done;
  if (MsgBoxYesNoCancel("Groove Measure cross sections selected.\nContinue?") != 1) return done;
  if (!done) undo_history().RecordStep("Groove Measure", undo_model_snapshot);
  const GrooveMeasureValues& gm = operation_values().groove;
  BeginBusyCursor();
  const int measured =
      groove_measure(rec, gm.projection_direction, gm.projection_length, gm.cross_length, gm.cross_distance,
                     gm.sample_distance, gm.sample_count, groove_params().cylindric, gm.file_name.c_str());
  EndBusyCursor();
  if (!measured) return done;
  doc_set_modified(1);
  EnableUserInput(1);
  return 1;
}

void install_groove_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(ID_GROOVE_MEASURE);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnGrooveMeasure(); }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(groove_measure_enabled()); }, id);
  note_command_handler(ID_GROOVE_MEASURE);
}
