#include "commands/group_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/macros.h"
#include "app/message_boxes.h"
#include "app/rv_tree_ctrl.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/selection_mode.h"
#include "view/redraw.h"
#include "view/refresh_views.h"

namespace {

constexpr int IDS_GROUP_NAME_PROMPT = 41508;

bool top_level(const int32_t* rec) { return rec && get_record_listdepth(rec) == LEVEL_GROUP; }

bool grouped(const int32_t* rec) { return top_level(rec) && get_record_group_number(rec) != 0; }

bool group_rule() { return macro_recording == 0 && update_rule_enabled(UpdateRule::kCommon); }

// The selected top-level records, in selection order.
std::vector<int32_t*> selected_top_level() {
  std::vector<int32_t*> out;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* rec = model_node_entity(n); top_level(rec)) out.push_back(rec);
  return out;
}

void record_undo(const char* name) {
  if (!model_is_empty()) undo_history().RecordStep(name, undo_model_snapshot);
}

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

void set_mode(int mode) {
  set_selection_mode(mode);
  if (CToolsWindowDlg* w = tools_window()) w->UpdateModeButtons();
}

}  // namespace

bool select_group_enabled() { return group_rule() && selection_count() <= 1 && grouped(current_record()); }
bool create_group_enabled() { return group_rule() && top_level(current_record()) && selection_count() > 1; }
bool add_to_group_enabled() {
  if (!group_rule() || selection_count() <= 1) return false;
  ModelNode* first = selection_first_node();
  return grouped(first ? model_node_entity(first) : nullptr);
}
bool delete_from_group_enabled() { return group_rule() && grouped(current_record()); }

void OnGroupSelectgroup() {
  const int32_t* rec = current_record();
  if (!rec) return;
  const int32_t number = get_record_group_number(rec);
  selection_clear();
  for (ModelNode* n = model_list_head; n; n = n->next) {
    const int32_t* r = model_node_entity(n);
    if (n->tree_kind == 2 && top_level(r) && get_record_group_number(r) == number) selection_add(n);
  }
  redraw("CShellDoc::OnGroupSelectgroup");
}

void OnGroupCreategroup() {
  if (!selection_is_multiple()) return;
  refresh_views();
  record_undo("Create Group");
  // A fresh stamp: two groups made within one second still differ.
  const auto number = static_cast<int32_t>(next_modification_stamp(nullptr, 1));
  std::string name;
  if (!InputTextDlgWith("Group Name Dialog", GetLangText(IDS_GROUP_NAME_PROMPT), name)) name.clear();
  for (int32_t* rec : selected_top_level()) {
    set_record_group_number(rec, number);
    if (!name.empty()) set_record_name(rec, name.c_str());
  }
  if (!name.empty() && document_services().rebuild_model_tree)
    document_services().rebuild_model_tree(0, 0, current_record(), 1, 0);
}

void OnGroupAddtogroup() {
  if (!selection_is_multiple()) return;
  ModelNode* first = selection_first_node();
  const int32_t* head = first ? model_node_entity(first) : nullptr;
  if (!head) return;
  refresh_views();
  record_undo("Add to Group");
  const int32_t number = get_record_group_number(head);
  for (int32_t* rec : selected_top_level()) set_record_group_number(rec, number);
}

void OnGroupDeletefromgroup() {
  refresh_views();
  record_undo("Delete from Group");
  for (int32_t* rec : selected_top_level()) set_record_group_number(rec, 0);
}

void OnSelectionmodePart() { set_mode(SELECTION_MODE_PART); }
void OnSelectionmodeShell() { set_mode(SELECTION_MODE_SHELL); }
void OnSelectionmodeSurface() { set_mode(SELECTION_MODE_SURFACE); }
void OnSelectionmodeGap() { set_mode(SELECTION_MODE_GAP); }
bool selection_mode_part_checked() { return get_selection_mode() == SELECTION_MODE_PART; }
bool selection_mode_shell_checked() { return get_selection_mode() == SELECTION_MODE_SHELL; }
bool selection_mode_surface_checked() { return get_selection_mode() == SELECTION_MODE_SURFACE; }
bool selection_mode_gap_checked() { return get_selection_mode() == SELECTION_MODE_GAP; }

void install_group_commands() {
  TreeGroupCommands& t = tree_group_commands();
  t.select_group = OnGroupSelectgroup;
  t.create_group = OnGroupCreategroup;
  t.add_to_group = OnGroupAddtogroup;
  t.delete_from_group = OnGroupDeletefromgroup;
}
