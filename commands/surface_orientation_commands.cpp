#include "commands/surface_orientation_commands.h"

#include <cstdint>
#include <vector>

#include "app/command_ids.h"
#include "app/macros.h"
#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/surface_orientation.h"

namespace {

constexpr int IDS_FLIP_NORMALS = 40269;
constexpr int IDS_ORIENT_ALL = 40270;
constexpr int IDS_SELECT_SHELL = 40332;
constexpr int IDS_SELECT_SURFACE_MODEL = 40349;

int32_t* flip_core(int32_t* record) { return flip_surface_normals(record, model_buffer); }
int32_t* orient_core(int32_t* record) { return auto_orient_surfaces(record); }

void warn(int text_id, const char* fallback) { MsgBoxWarn(GetLangTextOr(text_id, fallback).c_str()); }

// The command recorded (and its line replayed) in a macro; it has no keys.
void macro_line(int command) {
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(command, current_macro_line());
}

// The checks both commands make first: a current node, the large-model
// question, and no triangle model or facet set. true to go on.
bool surface_model_chosen() {
  if (!current_node || GetOperationStatus() != 0) return false;
  if (!large_model_question()) return false;
  if (entity_has_polyhd(model_node_entity(current_node))) {
    warn(IDS_SELECT_SURFACE_MODEL, "Please select a surface model.");
    return false;
  }
  return true;
}

}  // namespace

void OnSurfaceOrient() {
  if (!surface_model_chosen()) return;
  if (get_record_listdepth(model_node_entity(current_node)) != LEVEL_GROUP) {
    warn(IDS_SELECT_SHELL, "Please select a shell.");
    return;
  }
  macro_line(ID_SURFACE_ORIENT);
  std::vector<EntityLocation> selected;
  const bool kept = save_selection_locations(&selected) != 0;
  run_curve_command({IDS_FLIP_NORMALS, "Flip normals", "Sorry, surface orientation operation unfinished",
                     flip_core, "OnSurfaceOrient", nullptr, true, nullptr, false});
  // The selection as it was, its first node current again.
  if (!kept || !restore_selection_locations(selected)) return;
  if (ModelNode* first = selection_first_node()) {
    if (document_services().select_node)
      document_services().select_node(first);
    else
      current_node = first;
  }
}

void OnSurfaceOrientAll() {
  if (!surface_model_chosen()) return;
  macro_line(ID_SURFACE_ORIENTALL);
  run_curve_command({IDS_ORIENT_ALL, "Orient all", "Sorry, surface orient operation unfinished", orient_core,
                     "OnSurfaceOrientAll", nullptr, true, nullptr, false});
}

bool surface_orient_enabled() { return plain_current_single(false); }
