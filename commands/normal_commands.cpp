#include "commands/normal_commands.h"

#include <cstdint>

#include "app/input_lock.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/mesh_flips.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "view/refresh_views.h"

namespace {

constexpr int IDS_SELECT_A_SURFACE = 41571;
constexpr int IDS_FLIP_TRIANGLES_INSTEAD = 41572;
constexpr int IDS_STOPPED_BY_USER = 41604;

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

// The node's display lists made afresh from its record.
void update_display(ModelNode* node) {
  if (int32_t* rec = node ? model_node_entity(node) : nullptr) entity_reset_list_ids(rec);
}

// A triangle model's shell (an OBJECT of it).
bool mesh_shell(const int32_t* rec) { return rec && is_mesh_subobject(rec); }

// Input off, the scene's drawing held, the wait cursor on; all undone in
// reverse when it goes.
class FlipFrame {
 public:
  FlipFrame() {
    BeginBusyCursor();
    EnableUserInputAndView(0);
    doc_draw_hold(1);
  }
  ~FlipFrame() {
    doc_draw_hold(0);
    EnableUserInputAndView(1);
    EndBusyCursor();
  }
  FlipFrame(const FlipFrame&) = delete;
  FlipFrame& operator=(const FlipFrame&) = delete;
};

// The node of the model before the node in the list (the node's own when
// it is one).
ModelNode* preceding_model_node(ModelNode* node) {
  ModelNode* found = nullptr;
  for (ModelNode* n = model_list_head; n; n = n->next) {
    if (is_mesh_object(model_node_entity(n))) found = n;
    if (n == node) break;
  }
  return found;
}

void flip_every_model() {
  {
    FlipFrame frame;
    for (ModelNode* n = model_list_head; n; n = n->next) {
      int32_t* rec = model_node_entity(n);
      if (rec && is_mesh_object(rec) && flip_mesh_group_normals(rec)) update_display(n);
    }
  }
  redraw("CShellDoc::OnFixNormalsByPart");
}

}  // namespace

void OnFixnormalsAuto() {
  DoVerify(0, 1);
  if (progress_stop_flag) {
    command_message(IDS_STOPPED_BY_USER);
    progress_stop_flag = 0;
  }
}

void OnFixNormalsByPart() { flip_every_model(); }

void OnFixNormalsByShell() {
  int32_t* rec = current_record();
  if (!rec || !(is_mesh_object(rec) || mesh_shell(rec))) return;
  int32_t* model = mesh_shell(rec) ? entity_owner(rec) : rec;
  {
    FlipFrame frame;
    flip_mesh_group_normals(model);
    update_display(mesh_shell(rec) ? model_node_find(model) : current_node);
  }
  redraw("CShellDoc::OnFixNormalsByShell");
}

void OnFixNormalsBySurface() {
  int32_t* rec = current_record();
  if (!mesh_shell(rec)) return;
  {
    FlipFrame frame;
    flip_mesh_shell_normals(rec);
    update_display(current_node);
  }
  redraw("CShellDoc::OnFixNormalsBySurface");
}

void OnFlipSelectionNormals() {
  if (!current_node) return;
  refresh_views();
  if (!model_is_empty()) undo_history().RecordStep("Flip Selected Normals", undo_model_snapshot);
  const int32_t* rec = current_record();
  const int depth = rec ? get_record_listdepth(rec) : LEVEL_ROOT;
  if (depth == LEVEL_ROOT) return flip_every_model();
  if (depth == LEVEL_SUBOBJECT) return command_message(IDS_FLIP_TRIANGLES_INSTEAD);
  const char* reason = depth == LEVEL_GROUP ? "CShellDoc::OnFixNormalsByShell" : "CShellDoc::OnFixNormalsBySurface";
  {
    FlipFrame frame;
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
      int32_t* r = model_node_entity(n);
      if (!r) continue;
      if (depth == LEVEL_GROUP) {
        int32_t* model = mesh_shell(r) ? entity_owner(r) : r;
        if (flip_mesh_group_normals(model)) update_display(mesh_shell(r) ? model_node_find(model) : n);
        continue;
      }
      if (!mesh_shell(r)) {
        command_message(IDS_SELECT_A_SURFACE);
        return;
      }
      if (flip_mesh_shell_normals(r)) update_display(preceding_model_node(n));
    }
  }
  redraw(reason);
}
