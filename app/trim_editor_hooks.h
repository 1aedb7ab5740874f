// The trim-curve editor lives above the shell: the program installs its
// entries here at start-up, and the document's Edit Trimcurves command
// reaches the editor through them. Null entries: no editor.
#pragma once

struct TrimEditorHooks {
  // Opens the editor on the current node; input stays disabled until it
  // ends.
  void (*open)() = nullptr;
  // Whether an edit is open.
  int (*is_open)() = nullptr;
};
TrimEditorHooks& trim_editor_hooks();
