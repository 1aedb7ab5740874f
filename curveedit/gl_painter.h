// The curve editor's painter in the application: its pictures go into the
// 3D view's overlay (kept scene, painted panes, keyed pictures, swap), its
// menus are popup menus of the view window.
//
// The editor's windows are the views' wxWindows (CShellView::window()).
#pragma once

#include "curveedit/editor_state.h"

class EditorPainter;
class wxMenu;
class wxWindow;

// The view window the editor's window handle names, found in the GL window
// list; null for a handle that is no view's (never cast).
wxWindow* curveedit_view_window(EditorWindow window);

// The painter over the view's GL overlay.
EditorPainter& gl_painter();
// The overlay provider of the view's pass: the paint of one view.
void curveedit_paint(int view, int x, int y, int width, int height);
// Installs the painter, the overlay provider and the popup menus.
void curveedit_install_painter();
// While set, called with each popup menu built, before it shows (tests).
extern void (*curveedit_menu_probe)(wxMenu* menu);
