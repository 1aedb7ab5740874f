// The main frame's modeless Boolean dialog ("Boolean parameters",
// IDD_BOOLEANDIALOG), reached through hooks that the dialog installs. Without
// them the dialog is not available.
#pragma once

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
};
BooleanDialogHooks& boolean_dialog_hooks();
void boolean_dialog_hooks_reset();

// Whether the hooks the Boolean command needs are installed.
bool boolean_dialog_available();
