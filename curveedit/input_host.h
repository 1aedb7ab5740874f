// The windowing services of the curve editor's event entry in the
// application: mouse capture, pointer warps and cursors on the view's
// wxWindow (the EditorWindow the view hands the editor), and the keyboard
// state through wxGetKeyState.
#pragma once

// Fills editor_input_host(). Start-up calls it.
void curveedit_install_input_host();
