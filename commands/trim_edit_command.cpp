#include "commands/trim_edit_command.h"

#include "app/input_lock.h"
#include "app/language.h"
#include "app/trim_editor_hooks.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/record_state_tests.h"
#include "model/model_list.h"

namespace {

constexpr int kUndoEditTrimcurve = 41262;

bool is_trim_curve(const int32_t* r) {
  return r && (rec_listtype(r) == POLYL2 || rec_listtype(r) == POLYG2) && rec_subtype(r) == INTER;
}

}  // namespace

bool edit_trimcurves_core_present() { return trim_editor_hooks().open != nullptr; }

bool edit_trimcurves_enabled() {
  if (!update_rule_enabled(UpdateRule::kCommonSingleNotRecording)) return false;
  const int32_t* rec = model_node_entity(current_node);
  return surface_has_trims(rec) || is_trim_curve(rec);
}

void OnEditTrimcurves() {
  const TrimEditorHooks& h = trim_editor_hooks();
  if (!h.open || (h.is_open && h.is_open())) return;
  EnableUserInput(0);
  SetOperationError("Sorry, trim operation unfinished");
  if (model_is_empty() || !current_node) {
    EnableUserInput(1);
    return;
  }
  std::string name = GetLangString(kUndoEditTrimcurve, 1);
  if (name.empty()) name = "Edit trimcurve";
  undo_history().RecordStep(name, undo_model_snapshot);
  h.open();
}
