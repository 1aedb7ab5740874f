// The curve editor's context menus over the views: the fixed point's
// ("Origin"), a point's ("CurvePopUp") and a curve's ("&Curve"). The chosen
// command runs through curveedit_operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "curveedit/editor_state.h"

struct MenuItem {
  // 0 for a separator; a submenu has items and no id.
  int id = 0;
  std::string text;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct ContextMenu {
  int id = 0;
  std::string title;
  std::vector<MenuItem> items;
};

// Shows the menu at the window pixel and answers the chosen id (0 when
// dismissed). The application's shows a popup menu; tests put their own.
using MenuTracker = int (*)(EditorWindow window, BandPixel pixel, const ContextMenu& menu);
void set_menu_tracker(MenuTracker tracker);

// The menus (their states from the settings and curves now).
ContextMenu origin_menu();
ContextMenu point_menu();
ContextMenu curve_menu();

// In the select state, over the active view: the fixed point's menu when it
// lies within 5 pixels, else a point's (PointVis; an unselected point becomes
// the only selected one), else a curve's. The overlay is ended before the
// menu shows; the chosen id goes to curveedit_operation. 1 when a menu
// showed, 0 when none applies.
int show_context_menu(EditorWindow window, BandPixel pixel);

// The item's text of a command id in the menus, without mnemonics and
// ellipsis ("Fillet Radius"); empty when no menu offers it.
std::string menu_item_name(int id);
