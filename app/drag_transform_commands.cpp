#include "app/drag_transform_commands.h"

#include <wx/event.h>

#include "app/command_ids.h"
#include "app/menus.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "transform/fixpoint.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "view/interaction_state.h"

namespace {

constexpr int kEmptySelection = 40079;  // IDS_EMPTY_SELECTION

constexpr int kCommands[] = {ID_TRANS_MOVE_INTER, ID_TRANS_MOVE_USERPLANE, ID_TRANS_SCALE_INTER,
                             ID_TRANS_ROTATE_INTER, ID_TRANS_MIRROR_INTER};

}  // namespace

int drag_transform_command_state(int command) {
  switch (command) {
    case ID_TRANS_MOVE_INTER: return XF_MOVE_XYZ;
    case ID_TRANS_MOVE_USERPLANE: return XF_MOVE_USERPLANE;
    case ID_TRANS_SCALE_INTER: return XF_SCALE;
    case ID_TRANS_ROTATE_INTER: return XF_ROTATE;
    case ID_TRANS_MIRROR_INTER: return XF_MIRROR;
    default: return 0;
  }
}

bool drag_transform_command_enabled(int command) {
  return drag_transform_command_state(command) != 0 && GetOperationStatus() == 0;
}

int run_drag_transform_command(int command) {
  if (!drag_transform_command_enabled(command)) return 0;
  if (entity_nothing_to_draw(current_node ? model_node_entity(current_node) : nullptr)) {
    MsgBoxWarn(GetLangTextOr(kEmptySelection, "The selected model has no data.").c_str());
    return 0;
  }
  TransformRuntime& rt = transform_runtime();
  rt.state = drag_transform_command_state(command);
  show_transform_prompt();
  rt.active = 1;
  // Sticky: the mode stays until Esc; otherwise the drag's end pops back to
  // the state the user came from.
  if (transform_values().sticky_transform)
    set_view_state(STATE_TRANSFORM);
  else
    push_view_state(STATE_TRANSFORM);
  return 1;
}

void bind_drag_transform_commands(wxEvtHandler& doc) {
  for (int id : kCommands) {
    doc.Bind(wxEVT_MENU, [id](wxCommandEvent&) { run_drag_transform_command(id); }, id);
    doc.Bind(wxEVT_UPDATE_UI, [id](wxUpdateUIEvent& e) {
      e.Enable(drag_transform_command_enabled(id));
      if (e.IsCheckable())
        e.Check(transform_runtime().active && transform_runtime().state == drag_transform_command_state(id));
    }, id);
    note_command_handler(id);
  }
}
