#include "app/pick_transform_commands.h"

#include <wx/event.h>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/rotate_bars.h"
#include "app/shell_doc.h"
#include "app/transform_commands.h"
#include "app/undo_history.h"
#include "core/operation_status.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/transform_state.h"

namespace {

RotateBarHooks g_bars;

void hide_rotate_bar(int state) {
  if (g_bars.hide) g_bars.hide(state);
}

int state_of(int command) {
  switch (command) {
    case ID_TRANS_MOVE_PTTOPT: return XF_MOVE_PTTOPT;
    case ID_TRANS_ROTATE_TRIANG: return XF_ROTATE_TRIANG;
    case ID_TRANS_ROTATE_FACET: return XF_ROTATE_FACET;
    case ID_TRANS_FIXP_INTER: return XF_FIXP_INTER;
    case ID_TRANS_FIXP_SELECT: return XF_FIXP_SELECT;
    default: return XF_NONE;
  }
}

}  // namespace

RotateBarHooks& rotate_bar_hooks() { return g_bars; }
void rotate_bar_hooks_reset() { g_bars = RotateBarHooks{}; }

bool pick_transform_command_enabled(int command) {
  switch (command) {
    case ID_TRANS_MOVE_PTTOPT:
    case ID_TRANS_ROTATE_TRIANG:
    case ID_TRANS_ROTATE_FACET: return transform_pick_mode_allowed() && transform_selection_transformable();
    // Also in the four-pane layout.
    case ID_TRANS_FIXP_INTER:
      return GetOperationStatus() == 0 && current_node && !macro_recording && transform_selection_transformable();
    case ID_TRANS_FIXP_SELECT:
      return GetOperationStatus() == 0 && current_node && !macro_recording && selection_count() <= 1;
    default: return false;
  }
}

int run_pick_transform_command(int command) {
  const int state = state_of(command);
  if (state == XF_NONE || !pick_transform_command_enabled(command)) return 0;
  // The transform modes also refuse printer platforms and reset the error
  // locator; the fix-point modes do neither.
  const bool fixpoint = state == XF_FIXP_INTER || state == XF_FIXP_SELECT;
  if (transform_mode_refused(!fixpoint)) return 0;
  if (!fixpoint) transform_reset_error_locator();
  // The rotations record no transform step of their own: the model is kept
  // before the mode begins.
  const bool rotation = state == XF_ROTATE_TRIANG || state == XF_ROTATE_FACET;
  if (rotation && !model_is_empty()) undo_history().RecordStep("Rotate", undo_model_snapshot);
  if (rotation) {
    transform_mode_hooks().hide_bar = hide_rotate_bar;
    if (g_bars.show) g_bars.show(state);
  }
  return start_transform_pick_mode(state, !fixpoint);
}

void bind_pick_transform_commands(CShellDoc& doc) {
  static constexpr int kCommands[] = {ID_TRANS_MOVE_PTTOPT, ID_TRANS_ROTATE_TRIANG, ID_TRANS_ROTATE_FACET,
                                      ID_TRANS_FIXP_INTER};
  for (int id : kCommands) {
    doc.Bind(wxEVT_MENU, [id](wxCommandEvent&) { run_pick_transform_command(id); }, id);
    doc.Bind(wxEVT_UPDATE_UI, [id](wxUpdateUIEvent& e) { e.Enable(pick_transform_command_enabled(id)); }, id);
    note_command_handler(id);
  }
}
