// The main frame's modeless Boolean dialog ("Boolean parameters",
// IDD_BOOLEANDIALOG), reached through hooks that the dialog installs. Without
// them the dialog is not available.
#pragma once

#include <cstdint>

struct BooleanDialogHooks {
  // Whether the dialog window exists.
  bool (*exists)() = nullptr;
  // Creates the dialog from its resource; false when it could not.
  bool (*create)() = nullptr;
  // The dialog's picking step, 0 to 4.
  int (*picking_step)() = nullptr;
  // Destroys the dialog window.
  void (*destroy)() = nullptr;
  // Enables or disables the OK button (control 30384).
  void (*enable_ok)(bool enable) = nullptr;
  // Shows the dialog.
  void (*show)() = nullptr;

  // Filled by the command for the dialog: ends a running pick loop, and shows
  // a result the dialog put into the model (tree, views, modified flag).
  void (*end_picking)() = nullptr;
  void (*show_result)(int32_t* result) = nullptr;

  // The multiple join of the selected shells: checks them, asks "Boolean
  // multiple join" (remove the parts, from and to STG_BOOL_REMOVE), joins
  // and repairs; 1 when a result is in the model (shown through
  // show_result), 0 when it ended without one.
  int (*multiple_join)() = nullptr;
};
BooleanDialogHooks& boolean_dialog_hooks();
void boolean_dialog_hooks_reset();

// The connect window ("Connect models") as the Connect command, the model
// tree and the view reach it.
struct ConnectDialogHooks {
  bool (*exists)() = nullptr;
  bool (*create)() = nullptr;
  void (*show)() = nullptr;
  void (*destroy)() = nullptr;
  // Whether the window is shown; the view draws no selection highlight then.
  bool (*is_open)() = nullptr;
  // The tree's selection changed while the window is open.
  void (*tree_changed)() = nullptr;
};
ConnectDialogHooks& connect_dialog_hooks();

// Whether the hooks the Boolean command needs are installed.
bool boolean_dialog_available();
// Whether the multiple join is installed.
bool boolean_multiple_available();
