#include "app/drag_transform_commands.h"

#include <wx/app.h>
#include <wx/event.h>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/transform_commands.h"
#include "app/warning_dialog.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/model_utils.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"
#include "view/interaction_state.h"

namespace {

constexpr int kWarnScaling = 40327;  // IDS_WARN_SCALING

constexpr int kCommands[] = {ID_TRANS_MOVE_INTER, ID_TRANS_MOVE_USERPLANE, ID_TRANS_SCALE_INTER,
                             ID_TRANS_ROTATE_INTER, ID_TRANS_MIRROR_INTER};

int32_t* current_record() { return current_node ? model_node_entity(current_node) : nullptr; }

int ask_in_warning_dialog(const std::string& question, int* dont_ask) {
  if (!wxTheApp) return 0;
  CWarningDlg dlg(wxTheApp->GetTopWindow());
  dlg.question = question;
  const int answer = dlg.ShowModal();
  *dont_ask = dlg.silenced;
  return answer == wxID_OK ? 1 : 0;
}

DragTransformHooks g_hooks{ask_in_warning_dialog};

// Edition 2 asks before scaling a surface or mesh object, until the user
// ticked "Don't ask this anymore". 1 to go on.
int scale_warning_passed() {
  if (g_edition.edition != 2 || !get_scale_warning() || !entity_has_model_object(current_record(), 0)) return 1;
  int dont_ask = 0;
  const std::string question =
      GetLangTextOr(kWarnScaling, "Scaling changes the real object dimensions. continue ?");
  const int ok = g_hooks.scale_warning && g_hooks.scale_warning(question, &dont_ask);
  if (dont_ask) clear_scale_warning();
  return ok;
}

}  // namespace

DragTransformHooks& drag_transform_hooks() { return g_hooks; }
void drag_transform_hooks_reset() { g_hooks = DragTransformHooks{ask_in_warning_dialog}; }

int drag_transform_command_state(int command) {
  switch (command) {
    case ID_TRANS_MOVE_INTER: return XF_MOVE_XYZ;
    case ID_TRANS_MOVE_USERPLANE: return XF_MOVE_USERPLANE;
    case ID_TRANS_SCALE_INTER: return XF_SCALE;
    case ID_TRANS_ROTATE_INTER: return XF_ROTATE;
    case ID_TRANS_MIRROR_INTER: return XF_MIRROR;
    case ID_TRANS_MOVE_UP: return XF_MOVE_UP;
    case ID_TRANS_MOVE_SIDEW: return XF_MOVE_SIDEW;
    default: return 0;
  }
}

bool drag_transform_command_enabled(int command) {
  const int state = drag_transform_command_state(command);
  if (state == 0 || GetOperationStatus() != 0 || !current_node || macro_recording) return false;
  if (state == XF_MOVE_UP || state == XF_MOVE_SIDEW) {
    const int32_t* rec = current_record();
    return selection_count() <= 1 && rec && is_transformable_object(rec);
  }
  if (state == XF_MOVE_USERPLANE && !is_user_plane_defined()) return false;
  return transform_selection_transformable();
}

bool drag_transform_command_checked(int command) {
  const TransformRuntime& rt = transform_runtime();
  const int state = drag_transform_command_state(command);
  if (state == XF_MOVE_XYZ) return rt.active && rt.state == state;
  return state != 0 && rt.state == state;
}

int run_drag_transform_command(int command) {
  if (!drag_transform_command_enabled(command)) return 0;
  const int state = drag_transform_command_state(command);
  if (transform_mode_refused(true)) return 0;
  if (state != XF_MIRROR) transform_reset_error_locator();
  if (state == XF_SCALE && !scale_warning_passed()) return 0;
  TransformRuntime& rt = transform_runtime();
  rt.state = state;
  transform_record_view_state();
  // The moves in the viewing plane show no prompt and always replace the
  // interaction states.
  const bool view_plane = state == XF_MOVE_UP || state == XF_MOVE_SIDEW;
  if (!view_plane) show_transform_prompt();
  rt.active = 1;
  // Sticky: the mode stays until Esc; otherwise the drag's end pops back to
  // the state the user came from.
  if (view_plane || transform_values().sticky_transform)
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
      if (e.IsCheckable()) e.Check(drag_transform_command_checked(id));
    }, id);
    note_command_handler(id);
  }
}
