// The program's services for moving the view: macros, the model tree and the
// display settings, the scene editor's status texts, the curve edit's
// settings, hints and undo steps, and the view's command ids noted as handled.
#include "app/view_move_services.h"

#include "app/macros.h"
#include "app/menus.h"
#include "app/model_tree_build.h"
#include "app/rv_tree_ctrl.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/status_texts.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "core/entity.h"
#include "model/model_list.h"
#include "select/tri_edit.h"
#include "view/curve_edit.h"
#include "view/display_values.h"
#include "view/scene_edit.h"
#include "view/shell_view.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"

namespace {

void macro_command(int id) {
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(id, current_macro_line());
}

void select_whole_tree() {
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (!tree || !tree->GetRootItem().IsOk()) return;
  int changed = 0;
  tree->Autoselect(tree->GetRootItem(), 0, &changed);
}

// The model shading: display values, the shading new objects get, the tree
// items' shading (the tree's display shading), settings 1051 and 1050.
void set_model_shading(int shaded, int wireframe) {
  DisplayValues& d = display_values();
  d.model_shaded = shaded;
  d.model_wireframe = wireframe;
  default_shaded = shaded;
  default_wireframe = wireframe;
  const int flags = (shaded ? kTreeShaded : 0) | (wireframe ? kTreeWireframe : 0);
  if (CRVTreeCtrl* tree = model_tree_ctrl(); tree && model_list_head && flags)
    tree->UpdateItemStates(wxTreeItemId(), wxTreeItemId(), flags, nullptr, 1, 0);
  settings_set_bool(stg::STG_DPY_MODELWIREFRAME, wireframe);
  settings_set_bool(stg::STG_DPY_MODELSHADED, shaded);
}

// A setting by its key: the id of the entry with that key.
int32_t setting_id(const char* key) {
  const int i = key ? settings_find_key(key) : -1;
  return i < 0 ? 0 : settings_table()[static_cast<std::size_t>(i)].id;
}

void install_curve_edit_services() {
  CurveEditServices& c = curve_edit_services();
  c.get_int_setting = [](const char* key, int* v) { return settings_get_int(setting_id(key), *v); };
  c.set_int_setting = [](const char* key, int v) { return settings_set_int(setting_id(key), v); };
  c.get_float_setting = [](const char* key, float* v) { return settings_get_float(setting_id(key), *v); };
  c.set_float_setting = [](const char* key, float v) { return settings_set_float(setting_id(key), v); };
  c.get_text_setting = [](const char* key, std::string* v) { return settings_get_string(setting_id(key), *v); };
  c.status_info_text = [](const char* text) {
    SetStatusInfoText(text);
    return 1;
  };
  c.push_hint = [](const char* text) { tools_push_hint(text); };
  c.pop_hint = [] { tools_pop_hint(); };
  c.record_undo_step = [](const char* name) { undo_history().RecordStep(name, undo_model_snapshot); };
  c.tri_edit_select_in_polygon = [](int count, const float* points) { tri_edit_select_in_polygon(count, points); };
}

}  // namespace

void install_view_move_services() {
  ViewHooks& h = view_hooks();
  h.macro_recording = [] { return macro_recording ? 1 : 0; };
  h.macro_command = macro_command;
  h.select_whole_tree = select_whole_tree;
  h.set_model_shading = set_model_shading;
  h.status_info_text = SetStatusInfoText;
  for (const int id : view_command_ids()) note_command_handler(id);

  SceneEditServices scene;
  scene.set_info_text = SetStatusInfoText;
  scene.set_location_text = SetStatusLocationText;
  scene.set_modified = [] {
    if (wxDocument* doc = get_active_document()) doc->Modify(true);
  };
  install_scene_edit(scene);
  install_curve_edit_services();
  for (const int id : scene_edit_command_ids()) note_command_handler(id);
}
