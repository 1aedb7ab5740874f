#include "commands/groove_command.h"

#include <wx/event.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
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
  return g_hooks.run_dialog && current_node && GetOperationStatus() == 0 && macro_recording == 0;
}

int OnGrooveMeasure() {
  if (!groove_measure_enabled()) return 0;
  int32_t* rec = model_node_entity(current_node);
  if (!rec) return 0;
  GrooveParams& p = groove_params();
  if (get_record_listdepth(rec) == LEVEL_SUBOBJECT && get_record_curve_form(rec) == BSPLINE) {
    std::vector<int32_t> poly;
    p.profile_length = curve_to_polyline(rec, kProfileSteps, poly);
    if (!g_hooks.run_dialog(&p, &g_report_path)) return 0;
    const std::ptrdiff_t at = rec - model_buffer;
    undo_history().RecordStep("Groove Measure", undo_model_snapshot);
    int32_t* set = groove_cross_sections(model_buffer + at, p.axis, p.profile_length, p.cross_distance,
                                         p.sample_distance, p.samples);
    if (!set) return 0;
    if (CShellDoc* doc = current_document()) {
      doc->RebuildModelTree(1, 0, set, 1, 1);
      doc->SetModifiedFlag(true);
    }
    return 1;
  }
  if (get_record_listdepth(rec) != LEVEL_OBJECT) return 0;
  if (!MsgBoxYesNo("Measure the groove with these cross sections?")) return 0;
  return groove_measure(rec, p.axis, p.profile_length, p.cross_length, p.cross_distance, p.sample_distance,
                        p.samples, p.cylindric, g_report_path.c_str());
}

void install_groove_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(ID_GROOVE_MEASURE);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnGrooveMeasure(); }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(groove_measure_enabled()); }, id);
  note_command_handler(ID_GROOVE_MEASURE);
}
