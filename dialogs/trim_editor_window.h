// The trim-curve editor's windows: the "Trim curves" window, one GL canvas
// on the 3D view's shared context that draws the parameter plane (grid,
// axes, patch lines, domain, frames and trims with the edited curve's
// markers), and its three bars "Commands", "Tools" and "Curve data", each
// a small tool window that keeps its place in the settings. The editor's
// behaviour is dialogs/trim_editor.h; this file gives it its windows and
// puts the editor behind the shell's entry (app/trim_editor_hooks.h).
#pragma once

class wxWindow;

// Opens the windows on the current node (input is disabled by the caller).
void open_trim_editor();
// The editor window and the bars, or null.
wxWindow* trim_editor_window();
wxWindow* trim_editor_bar(int which);  // 0 commands, 1 tools, 2 curve data

// Puts open_trim_editor behind the shell's entry and the editing core's
// hooks.
void install_trim_editor();
