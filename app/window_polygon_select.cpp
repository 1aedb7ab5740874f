#include "app/window_polygon_select.h"

#include "app/rv_tree_ctrl.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/window_polygon_selection.h"
#include "view/scene.h"
#include "view/view_hooks.h"

void install_window_polygon_select() {
  view_hooks().select_inside_polygon = [](const int* xy, int points, int flags) {
    const ViewPanes& v = view_panes();
    const auto pane = static_cast<std::size_t>(v.active_pane);
    CRVTreeCtrl* tree = model_tree_ctrl();
    // The old selection's looks off: it may be replaced.
    if (tree) tree->RefreshSelection(wxTreeItemId(), 0);
    const int found = select_in_window_polygon(xy, points, flags, v.world_to_window[pane].data(), v.height);
    if (found)
      if (ModelNode* first = selection_first_node()) current_node = first;
    if (tree) {
      // The control's own (single) selection on the current node, quietly.
      if (found && current_node && current_node->tree_item) {
        tree->suppress_notifications = 1;
        tree->SelectItem(wxTreeItemId(current_node->tree_item));
        tree->EnsureVisible(wxTreeItemId(current_node->tree_item));
        tree->suppress_notifications = 0;
      }
      tree->RefreshSelection(wxTreeItemId(), 1);
    }
    return found;
  };
}
