#include "curveedit/curve_input_commands.h"

#include <wx/event.h>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "core/operation_status.h"
#include "curveedit/editor_state.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/view_hooks.h"

namespace {

int g_edit_type = kEditNewCurve;

// Save (1) takes the curves into the model, Cancel (0) drops them; then
// the editor closes and input is enabled again.
int curve_edit_done(int apply) {
  int status = 0;
  finish_edit_curve(g_edit_type, apply, &status, 0);
  EnableUserInput(1);
  if (g_main_frame && g_edit_type == kEditNewCurve) g_main_frame->ShowModelTreeBar(1);
  return 1;
}

// Opens the editor on the object (null: a new curve of the kind).
void start(int type, int32_t* object, int kind, int input_flag, const char* unfinished) {
  EnableUserInput(0);
  SetOperationError(unfinished);
  set_view_state(STATE_CURVE_EDIT);
  if (input_flag) curveedit_set_input_flag(1);
  g_edit_type = type;
  if (!start_edit_curve(type, object, nullptr, kind)) {
    pop_view_state();
    EnableUserInput(1);
    return;
  }
  curveedit_set_callback(curve_edit_done);
}

bool idle() {
  const auto recording = view_hooks().macro_recording;
  return !(recording && recording()) && GetOperationStatus() == 0;
}

}  // namespace

void input_polygon_command() { start(kEditNewCurve, nullptr, 0, 0, "Sorry, curve edit state unfinished"); }

void input_free_curve_command() { start(kEditNewCurve, nullptr, 1, 1, "Sorry, curve input unfinished"); }

void edit_polygon_command() {
  int32_t* object = current_editable_curve_object();
  if (!object) return;
  start(kEditExisting, object, 0, 1, "Sorry, polygon editing unfinished");
}

void install_curve_input_commands(wxEvtHandler* handler) {
  if (!handler) return;
  struct Row {
    int id;
    void (*run)();
    bool editing;
  };
  const Row rows[] = {{ID_INPUT_POLYGON, input_polygon_command, false},
                      {ID_INPUT_BSPLINE, input_free_curve_command, false},
                      {ID_EDIT_POLYGON, edit_polygon_command, true},
                      {frame_ids::ID_EDIT_POLYGON_CVL, edit_polygon_command, true}};
  for (const Row& r : rows) {
    const int item = menu_item_id(r.id);
    handler->Bind(wxEVT_MENU, [run = r.run](wxCommandEvent&) { run(); }, item);
    handler->Bind(
        wxEVT_UPDATE_UI,
        [editing = r.editing](wxUpdateUIEvent& e) {
          e.Enable(idle() && (!editing || current_editable_curve_object() != nullptr));
        },
        item);
    note_command_handler(r.id);
  }
}
