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
    case ID_TRANS_ROTATE_FACET: return transform_pick_mode_allowed();
    // Also in the four-pane layout.
    case ID_TRANS_FIXP_INTER: return GetOperationStatus() == 0 && current_node && !macro_recording;
    default: return false;
  }
}

int run_pick_transform_command(int command) {
  const int state = state_of(command);
  if (state == XF_NONE || !pick_transform_command_enabled(command)) return 0;
  // The rotations record no transform step of their own: the model is kept
  // before the mode begins.
  const bool rotation = state == XF_ROTATE_TRIANG || state == XF_ROTATE_FACET;
  const bool drawable = current_node && !entity_nothing_to_draw(model_node_entity(current_node));
  if (rotation && drawable && !model_is_empty()) undo_history().RecordStep("Rotate", undo_model_snapshot);
  if (rotation && drawable) {
    transform_mode_hooks().hide_bar = hide_rotate_bar;
    if (g_bars.show) g_bars.show(state);
  }
  return start_transform_pick_mode(state);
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
