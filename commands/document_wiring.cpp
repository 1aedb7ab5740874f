#include "commands/document_wiring.h"

#include "app/main_frame.h"
#include "app/shell_doc.h"
#include "commands/operation_checks.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "commands/surface_combine_commands.h"
#include "core/shell.h"
#include "mesh/kept_result.h"
#include "model/model_list.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "view/redraw.h"
#include "view/scene.h"

namespace {

void rebuild_model_tree(int clear, int fit, int32_t* result, int how, int select) {
  if (CShellDoc* doc = current_document()) doc->RebuildModelTree(clear, fit, result, how, select);
}

void set_modified_flag(int modified) {
  if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(modified);
}

void show_model_tree_and_tools() {
  if (!g_main_frame) return;
  g_main_frame->ShowModelTreeBar();
  g_main_frame->ShowToolsWindow();
}

}  // namespace

int multiselect_all_groups() {
  selection_clear();
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->tree_kind == 2) {
      selection_add(n);
      current_node = n;
    }
  redraw_all_views("CShellDoc::MultiselectAllGrps");
  return 1;
}

void install_document_services() {
  DocumentServices& s = document_services();
  s.rebuild_model_tree = rebuild_model_tree;
  s.refresh_node_and_fit = CShellDoc::RefreshNodeAndFit;
  s.set_modified_flag = set_modified_flag;
  s.show_model_tree_and_tools = show_model_tree_and_tools;
  s.redraw_all_views = redraw_all_views;
  s.multiselect_all_groups = [] { multiselect_all_groups(); };
  s.check_orientation = CheckModelsForOperation;
  s.check_selection_has_data = CheckSelectionHasData;
  // The runs and the commands hold the scene's drawing while they change meshes.
  repair_driver_hooks().scene_draw_hold = [](int hold) { scene_draw_hold(hold ? 1 : 0); };
  install_operation_mode_hooks();
  // The document's Verifies keep their results, and a Verify of objects
  // whose kept results all hold keeps the objects.
  kept_results_keep(true);
  kept_results_reuse(true);
  // The surface picks wait in the one pick loop.
  shell_services().drawing.pick_point = pick_point;
  install_surface_trim_view_hooks();
}
