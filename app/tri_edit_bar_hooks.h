// The triangle edit bar lives above the shell (commands/): it installs its
// entries here, and the Fix Help window reaches the bar through them. Null
// entries: no bar.
#pragma once

struct TriEditBarHooks {
  // Triangle edit entered in the active view, the bar shown.
  void (*start)() = nullptr;
  // The bar's operations, as its buttons run them.
  void (*start_select)() = nullptr;
  void (*select_by_polygon)() = nullptr;
  void (*delete_selected)() = nullptr;
  void (*separate_selected)() = nullptr;
  void (*start_add)() = nullptr;
  void (*insert_added)() = nullptr;
  void (*undo)() = nullptr;
  // The function the bar calls after each pick step (view pixels; -1, -1
  // after a polygon), or null.
  void (*set_observer)(void (*observer)(int x, int y)) = nullptr;
  // The corner rule of the polygon selection (1 one or more corners inside,
  // 2 two or more, 3 all) asked, starting from the current one; 0 on
  // Cancel. Installed by the dialogs.
  int (*ask_corner_rule)(int current) = nullptr;
};
TriEditBarHooks& tri_edit_bar_hooks();
