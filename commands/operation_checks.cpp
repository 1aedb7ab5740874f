#include "commands/operation_checks.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell_doc.h"
#include "app/text_format.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/io/entity_names.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"

namespace {

constexpr int kCounterGaps = 8;
constexpr int kCounterSummary = 10;

// The selected nodes' records, else the current node's.
std::vector<int32_t*> selected_entities() {
  std::vector<int32_t*> out;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* e = model_node_entity(n)) out.push_back(e);
  if (out.empty())
    if (int32_t* e = current_record()) out.push_back(e);
  return out;
}

// The groups an entity stands for: every group of the root, the group
// itself, or the group an object belongs to.
std::vector<int32_t*> groups_of(int32_t* entity) {
  std::vector<int32_t*> out;
  if (entity == model_buffer) {
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      out.push_back(g);
      return true;
    });
    return out;
  }
  int32_t* rec = entity;
  while (rec && rec != model_buffer && get_record_listdepth(rec) > LEVEL_GROUP)
    rec = find_parent_record(rec, model_buffer);
  if (rec && rec != model_buffer) out.push_back(rec);
  return out;
}

// Whether a group's stored error counters report errors the operation cares
// about. The summary and the thin-wall and draft counters never count; a
// group of repair type 1 leaves out the between-shell kinds, and its open
// edges unless gaps count.
bool group_has_errors(const int32_t* group, int gaps) {
  const bool type1 = get_record_word79(group) == 1;
  for (int n = 0; n < kErrorCounters; ++n) {
    if (n == 11 || n == 13 || n == kCounterSummary) continue;
    if (type1 && (n == 0 || n == 2 || n == 4)) continue;
    if (type1 && !gaps && n == kCounterGaps) continue;
    if (get_record_counter41(group, n) != 0) return true;
  }
  return gaps && count_closed_polygons(group) > 0;
}

// Whether every group of the selection was verified.
bool selection_verified() {
  for (int32_t* e : selected_entities())
    for (int32_t* g : groups_of(e))
      if (get_group_word20(g) == 0) return false;
  return true;
}

// Verify without its settings page and report: the orientation run.
bool orient_selection() {
  CShellDoc* doc = current_document();
  OperationFrameState& f = operation_frame();
  const OperationFrameState kept = f;
  f.report_flag = 0;
  f.show_before[5][0] = 0;
  f.show_before[8][1] = 0;
  if (doc) doc->m_bVerifyInteractive = 0;
  progress_stop_flag = 0;
  DoVerify(0, 0);
  if (doc) doc->m_bVerifyInteractive = 1;
  f.report_flag = kept.report_flag;
  f.show_before[5][0] = kept.show_before[5][0];
  f.show_before[8][1] = kept.show_before[8][1];
  const bool ok = progress_stop_flag == 0 && current_node != nullptr && selection_verified();
  progress_stop_flag = 0;
  return ok;
}

// The model's label in the orientation question: "3. name".
std::string current_model_label() {
  int32_t* rec = current_record();
  if (!rec) return {};
  std::vector<int32_t*> groups = groups_of(rec);
  int32_t* group = groups.empty() ? nullptr : groups.front();
  const int index = group ? entity_child_index(model_buffer, group) : 0;
  const char* name = current_node && current_node->name ? current_node->name : nullptr;
  return group_label(index, name);
}

}  // namespace

void ShowSelectStlMessage() {
  if (macro_hides_dialogs()) return;
  MsgBoxWarn("Please select an STL model.");
}

int CheckSelectionHasData(int command) {
  if (!current_node) return 0;
  if (!SuggestGroupLevel(command, 1)) return 0;
  for (int32_t* e : selected_entities())
    if (!entity_is_empty(e)) return 1;
  if (!macro_hides_dialogs()) MsgBoxWarn("The selected model has no data.");
  return 0;
}

int CheckModelsForOperation(int ask, int gaps, int command) {
  bool may_orient = true;
  for (;;) {
    if (!CheckSelectionHasData(command)) return 0;
    bool found = false, needs_orientation = false, errors = false;
    for (int32_t* e : selected_entities()) {
      if (entity_is_empty(e) || !entity_has_polyhd(e)) continue;
      found = true;
      if (!entity_has_no_triangle_kind(e)) needs_orientation = true;
      for (int32_t* g : groups_of(e))
        if (group_has_errors(g, gaps)) errors = true;
    }
    if (!found) {
      ShowSelectStlMessage();
      return 0;
    }
    if (ask && may_orient && needs_orientation) {
      const std::string question = format_inserts(
          "Triangle normals may not be oriented properly.\r\nWould you like to orient the model "
          "'%1!s!' first?",
          {current_model_label()});
      const int answer = MsgBoxYesNoCancel(question.c_str());
      if (answer == 2) return 0;
      if (answer == 0) return 1;
      if (!orient_selection()) {
        if (!macro_hides_dialogs()) MsgBoxWarn("Orientation failed. Please try again.");
        return 0;
      }
      // The oriented models are checked again; their orientation is done.
      may_orient = false;
      continue;
    }
    if (!ask || !errors) return 1;
    const int answer = MsgBoxYesNoCancel(
        "The model is not fully repaired yet, there are errors which may affect the result."
        "\r\n\r\nContinue command anyhow?");
    return answer == 1 ? 1 : 0;
  }
}
