#include "curveedit/context_menus.h"

namespace {
int no_menu(EditorWindow, BandPixel, const ContextMenu&) { return 0; }
MenuTracker g_tracker = no_menu;
}  // namespace

void set_menu_tracker(MenuTracker tracker) { g_tracker = tracker ? tracker : no_menu; }
ContextMenu origin_menu() { return {}; }
ContextMenu point_menu() { return {}; }
ContextMenu curve_menu() { return {}; }
int show_context_menu(EditorWindow, BandPixel) { return 0; }
int curveedit_operation(int, int, int) { return 0; }
