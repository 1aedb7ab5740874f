// The curve editor in the application: its message boxes, the 3D view's
// camera hook and drawing over the view's panes.
#pragma once

// Puts the titled message box behind the editor's messages,
// curveedit_set_view behind the 3D view's hook, the editor's entries into
// the view's curve-edit table (view/curve_edit.h), and the editor's painting
// and menus into the view (gl_painter.h). Start-up calls it.
void curveedit_install_hooks();
