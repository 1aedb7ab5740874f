// The curve editor's painter in the application: its pictures go into the
// 3D view's overlay (kept scene, painted panes, keyed pictures, swap), its
// menus are popup menus of the view window.
//
// The editor's windows are the views' wxWindows (CShellView::window()).
#pragma once

class EditorPainter;
class wxMenu;

// The painter over the view's GL overlay.
EditorPainter& gl_painter();
// The overlay provider of the view's pass: the paint of one view.
void curveedit_paint(int view, int x, int y, int width, int height);
// Installs the painter, the overlay provider and the popup menus.
void curveedit_install_painter();
// While set, called with each popup menu built, before it shows (tests).
extern void (*curveedit_menu_probe)(wxMenu* menu);
