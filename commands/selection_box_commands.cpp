#include "commands/selection_box_commands.h"

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/model_tree_actions.h"
#include "app/rv_tree_ctrl.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/operation_status.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/transform_values.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

void OnShowSelBbox() {
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  const int on = transform_values().show_selection_box ? 0 : 1;
  set_show_selection_box(on);
  if (auto show = view_hooks().show_display_page_values) show();
  settings_set_int(stg::STG_DPY_SHOWSELBOX, on);
  redraw_all_views("OnShowSelBbox");
  p.RecordLine(ID_SHOW_SEL_BBOX, current_macro_line());
}

bool show_sel_bbox_enabled() { return current_node != nullptr; }

bool show_sel_bbox_checked() { return transform_values().show_selection_box != 0; }

void OnEditInvertSelection() {
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (tree == nullptr) return;
  tree->InvertSelection();
  redraw_all_views("OnEditInvertSelection");
}

bool invert_selection_enabled() {
  if (macro_recording || get_active_view() == nullptr) return false;
  return selection_count() > 0 && GetOperationStatus() == 0 && tree_selection_common_level() != 0;
}
