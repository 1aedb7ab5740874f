// "Slice nodes": the modeless dialog lives in dialogs/, the slicing it starts
// needs the document's undo, preparation and tree services, which live in
// commands/. Both install their half here at start-up; the command and the
// dialog reach each other only through this table. A missing entry means
// that half is not built: the command stays disabled.
#pragma once

#include <cstdint>

struct SliceDialogHooks {
  // Opens the dialog on the current node, owned by the main frame (dialogs/).
  void (*open)() = nullptr;
  // Whether the dialog window is open.
  bool (*is_open)() = nullptr;
  // OK's work after the window is gone (commands/): the slicing operation
  // prepared, the undo step "Slicing", the part and the support (either may
  // be null) sliced and the results added to the model tree, the busy state
  // ended.
  void (*slice)(int32_t* part, int32_t* support) = nullptr;
  // The busy state ended and the status text cleared after Cancel (commands/).
  void (*cancelled)() = nullptr;
  // The document's group-level step of the command before a choice
  // (commands/): 1 to go on, 0 when it declines.
  int (*group_level)() = nullptr;
  // "Fix slices": the modal tolerance dialog (dialogs/), opened with the
  // tolerance in *tolerance; 1 on OK with the entered value there, 0 on
  // Cancel. Until installed, Fix slices stays disabled.
  int (*fix_tolerance)(double* tolerance) = nullptr;
  // "Interactive draft generation": the main frame's modeless draft bar,
  // created when missing and shown; the draft generation goes on there.
  // Until installed, Draft Angles with interactive generation on is disabled.
  void (*open_draft_bar)() = nullptr;
};
SliceDialogHooks& slice_dialog_hooks();
