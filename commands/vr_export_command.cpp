#include "commands/vr_export_command.h"

#include <wx/utils.h>

#include <string>

#include "app/macros.h"
#include "app/main_frame.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "app/vr_dialog.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/vrml_export.h"
#include "view/shell_view.h"

namespace {

using namespace stg;

constexpr int32_t kLodCheck[3] = {STG_VRML_LOD1_CHECK, STG_VRML_LOD2_CHECK, STG_VRML_LOD3_CHECK};
constexpr int32_t kLodTol[3] = {STG_VRML_LOD1_TOL, STG_VRML_LOD2_TOL, STG_VRML_LOD3_TOL};

int setting_int(int32_t id, int fallback) {
  int v = fallback;
  return settings_get_int(id, v) ? v : fallback;
}

double setting_double(int32_t id, double fallback) {
  double v = fallback;
  return settings_get_double(id, v) ? v : fallback;
}

}  // namespace

bool vr_export_enabled() { return selection_count() <= 1 && macro_recording == 0 && current_node != nullptr; }

void OnVRDialog() {
  using namespace stg;
  int32_t* model = model_node_entity(current_node);
  if (!model || get_record_listdepth(model) != LEVEL_GROUP) {
    MsgBoxOk(GetLangTextOr(40373, "Please select shell!").c_str());
    return;
  }
  auto* doc = dynamic_cast<CShellDoc*>(get_active_document());
  const std::string open_dir = doc ? doc->m_strOpenDir : std::string();
  const char* name = current_node->name ? current_node->name : get_record_name(model);
  VRDialog dlg(g_main_frame, model, name ? name : "", open_dir);
  const double defaults[3] = {1.0, 0.5, 0.1};
  for (int k = 0; k < 3; ++k) {
    dlg.m_lod[k] = setting_int(kLodCheck[k], k == 0 ? 1 : 0);
    dlg.m_tolerance[k] = setting_double(kLodTol[k], defaults[k]);
  }
  dlg.m_remove_trims = setting_int(STG_VRML_REMOVE_TRIMS, 0);
  dlg.m_export_textures = setting_int(STG_VRML_SHOW_TEXTURES, 1);
  dlg.m_texture_format = setting_int(STG_VRML_TEXTUREFORMAT, 1);
  dlg.m_show_back_faces = setting_int(STG_VRML_SHOW_BACKFACES, 0);
  dlg.m_bxm_only = setting_int(STG_VRML_GENDVR, 0);
  if (dlg.ShowModal() != wxID_OK) return;

  // The window may have moved the model buffer: the node's record again.
  model = model_node_entity(current_node);
  if (!model) return;
  wxBeginBusyCursor();
  VrmlLevelSet levels;
  levels.base = dlg.m_path;
  for (int k = 0; k < 3; ++k) {
    levels.use[k] = dlg.m_lod[k];
    levels.tolerance[k] = dlg.m_tolerance[k];
  }
  VrmlExportOptions o;
  o.remove_trims = dlg.m_remove_trims;
  o.export_textures = dlg.m_export_textures;
  o.bxm_only = dlg.m_bxm_only;
  o.material_mode = dlg.m_material_mode;
  o.stl_colours = dlg.m_stl_colours;
  o.show_back_faces = dlg.m_show_back_faces;
  o.texture_extension = dlg.m_texture_format == 0 ? "jpg" : "png";
  const VrmlLevelRun run = vrml_export_levels(model, levels, o, open_dir);
  VRDialog::last_export_path() = dlg.m_path;

  for (int k = 0; k < 3; ++k) {
    settings_set_int(kLodCheck[k], dlg.m_lod[k]);
    settings_set_double(kLodTol[k], dlg.m_tolerance[k]);
  }
  settings_set_int(STG_VRML_REMOVE_TRIMS, dlg.m_remove_trims);
  settings_set_int(STG_VRML_SHOW_TEXTURES, dlg.m_export_textures);
  settings_set_int(STG_VRML_TEXTUREFORMAT, dlg.m_texture_format);
  settings_set_int(STG_VRML_SHOW_BACKFACES, dlg.m_show_back_faces);
  settings_set_int(STG_VRML_GENDVR, dlg.m_bxm_only);
  wxEndBusyCursor();
  MsgBoxOk(run.report.c_str());
}
