// The document's Edit commands: Copy, Cut, Paste and Delete over the
// program's own clipboard, and Undo and Redo over the frame's history.
#include <wx/event.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "app/viewing_dialog.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/clipboard.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "model/io/undo_snapshots.h"
#include "select/tri_colour.h"
#include "view/interaction_state.h"
#include "view/scene.h"
#include "view/shell_view.h"

namespace {

constexpr int kCopyRefusedRoot = 2;
constexpr int kCopyRefusedTemporary = 3;

bool busy() { return GetOperationStatus() != 0; }

void redraw(const char* reason) {
  if (doc_view_hooks().redraw_all_views) doc_view_hooks().redraw_all_views(reason);
}

void fit_all() {
  if (!model_is_empty() && doc_view_hooks().fit_node_after_load) doc_view_hooks().fit_node_after_load(nullptr);
}

std::string text_or(int id, const char* fallback) {
  std::string text = GetLangText(id);
  return text.empty() ? std::string(fallback) : text;
}

// The node the command acts on: the current node (the tree's context item is
// made current before the command).
int32_t* context_record() { return current_node ? model_node_entity(current_node) : nullptr; }

// Why copy refuses an entity: the root, or a temporary intersection record;
// 0 when it may be copied.
int copy_refusal(const int32_t* entity) {
  if (selection_is_multiple()) {
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
      const int32_t* e = model_node_entity(n);
      if (e == model_buffer) return kCopyRefusedRoot;
      if (e && rec_subtype(e) == INTERTMP) return kCopyRefusedTemporary;
    }
    return 0;
  }
  if (entity == model_buffer) return kCopyRefusedRoot;
  if (entity && rec_subtype(entity) == INTERTMP) return kCopyRefusedTemporary;
  return 0;
}

void show_copy_refusal(int code) {
  MsgBoxOk(code == kCopyRefusedRoot ? "Can not cut or copy root." : "Can not cut or copy temporary leaf.");
}

// The macro line of an Edit command: parameters reset and replayed, the
// command recorded.
void record_macro_line(int command) {
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(command, current_macro_line());
}

// Where the selected entities' neighbours stand once the entities are gone:
// each one's nearest earlier listed sibling, else its parent, when it is no
// selected entity itself. The locations are taken before the removal and
// shifted past the removed siblings.
std::vector<EntityLocation> neighbour_locations() {
  std::vector<const int32_t*> removed;
  std::vector<EntityLocation> removed_at;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    const int32_t* e = model_node_entity(n);
    EntityLocation at;
    if (!e || !entity_locate(e, &at)) continue;
    removed.push_back(e);
    removed_at.push_back(at);
  }
  std::vector<EntityLocation> out;
  for (const int32_t* e : removed) {
    int32_t* keep = entity_previous_listed(const_cast<int32_t*>(e));
    if (!keep || std::find(removed.begin(), removed.end(), keep) != removed.end()) continue;
    ModelNode* node = model_node_find(keep);
    if (!node || node->selected > 0) continue;
    EntityLocation at;
    if (!entity_locate(keep, &at)) continue;
    EntityLocation shifted = at;
    bool inside_removed = false;
    for (const EntityLocation& r : removed_at) {
      if (r.object == 0 && r.sub == 0 && r.group > 0) {  // a group
        if (r.group == at.group) inside_removed = true;
        if (r.group < at.group) --shifted.group;
      } else if (r.sub == 0 && r.object > 0 && r.group == at.group) {  // an object
        if (r.object == at.object && at.object > 0) inside_removed = true;
        if (at.object > 0 && r.object < at.object) --shifted.object;
      } else if (r.sub > 0 && r.group == at.group && r.object == at.object && at.sub > 0 &&
                 r.sub < at.sub) {
        --shifted.sub;
      }
    }
    if (inside_removed) continue;
    const auto same = [&](const EntityLocation& l) {
      return l.group == shifted.group && l.object == shifted.object && l.sub == shifted.sub;
    };
    if (std::none_of(out.begin(), out.end(), same)) out.push_back(shifted);
  }
  return out;
}

// The nodes of the locations selected, the first made current.
void select_locations(const std::vector<EntityLocation>& locations) {
  if (locations.empty()) return;
  restore_selection_locations(locations);
  if (ModelNode* first = selection_first_node()) current_node = first;
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->RefreshSelection(wxTreeItemId(), 1);
}

// Removes the selection (several items) or the current node's records and
// rebuilds the tree: the whole model after a removal at the root or of
// several items, else from the record that takes the node's place.
void remove_and_rebuild(CShellDoc* doc, const char* reason) {
  ModelNode* node = current_node;
  const bool multi = selection_is_multiple();
  const bool at_root = node == model_list_head;
  std::vector<EntityLocation> neighbours;
  EntityLocation replacement;
  if (multi) {
    neighbours = neighbour_locations();
  } else if (int32_t* e = model_node_entity(node)) {
    entity_locate(entity_previous_listed(e), &replacement);
  }
  delete_selected_or_current(node);
  selection_clear();
  current_node = nullptr;
  if (at_root || multi) {
    doc->RebuildModelTree(1, 1, model_buffer, 1, 1);
  } else {
    doc->RebuildModelTree(1, 0, entity_from_location(replacement), 1, 1);
  }
  if (multi) select_locations(neighbours);
  fit_all();
  redraw(reason);
}

void free_clipboard(ClipboardRecord& clip) {
  clip.buffer.clear();
  clip.buffer.shrink_to_fit();
  if (!clip.file.empty()) {
    std::error_code ec;
    std::filesystem::remove(clip.file, ec);
    clip.file.clear();
  }
  clip.level = 4;
}

}  // namespace

void free_document_clipboards(CShellDoc& doc) {
  free_clipboard(doc.m_clipboard);
  free_clipboard(doc.m_clipboard2);
}

// ---- Copy, Cut, Paste, Delete ----------------------------------------------------

int CShellDoc::DoCopyClipboard(int, ClipboardRecord* clipboard) {
  if (interactive_op_active() || !clipboard) return 0;
  ResetOperationStatus(0);
  SetOperationError("Sorry, copy operation unfinished");
  int ok = 0;
  if (int32_t* entity = context_record()) {
    if (const int code = copy_refusal(entity)) {
      show_copy_refusal(code);
    } else if (clipboard_copy(entity, clipboard)) {
      ok = 1;
      SetModifiedFlag(1);
      if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->ShowNodeInfo(current_node);
      redraw("CShellDoc::DoCopyClipboard");
    } else {
      MsgBoxOk("Sorry, copy operation unfinished");
    }
  }
  ResetOperationStatus(1);
  return ok;
}

int CShellDoc::DoCutClipboard(int, ClipboardRecord* clipboard) {
  if (interactive_op_active() || !clipboard) return 0;
  int32_t* entity = context_record();
  if (!entity) return 0;
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, cut operation unfinished");
  if (!model_is_empty()) undo_history().RecordStep("Cut", undo_model_snapshot);
  int ok = 0;
  if (const int code = copy_refusal(entity)) {
    show_copy_refusal(code);
  } else if (!clipboard_copy(entity, clipboard)) {
    MsgBoxOk("Sorry, cut operation unfinished");
  } else {
    ok = 1;
    remove_and_rebuild(this, "CShellDoc::DoCutClipboard");
    // What went into the clipboard is gone from the model: unsaved.
    SetModifiedFlag(1);
  }
  EndBusyCursor();
  EnableUserInput(1);
  return ok;
}

int CShellDoc::DoDeleteClipboard(int, ClipboardRecord*) {
  if (interactive_op_active()) return 0;
  if (!context_record()) return 0;
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, delete operation unfinished");
  remove_and_rebuild(this, "CShellDoc::DoDeleteClipboard");
  EndBusyCursor();
  EnableUserInput(1);
  return 1;
}

int CShellDoc::DoDeleteObject(int flag, ClipboardRecord* clipboard) {
  if (current_node && current_node == model_list_head) {
    const std::string question =
        "You have chosen to delete the whole model.\r\nDo you want to Close the model?"
        "\r\n\t- Yes: Close the model and continue with a new one"
        "\r\n\t- No: Just delete everything"
        "\r\n\t- Cancel: Do not delete anything";
    const int answer = MsgBoxYesNoCancel(question.c_str());
    if (answer == 2) return 0;
    if (answer == 1) {
      m_nOpenMode = 4;
      OnNewDocument();
      redraw("DoDeleteObject (root)");
      return 1;
    }
  }
  BeginBusyCursor();
  if (!model_is_empty() && current_node) undo_history().RecordStep("Delete", undo_model_snapshot);
  if (!context_record()) {
    EndBusyCursor();
    return 0;
  }
  if (!undo_history().enabled()) {
    const char* name = current_node->name ? current_node->name : current_node->label;
    const std::string question =
        std::string("Are you sure you want to delete object:\r\n\t\"") + name + "\"";
    if (MsgBoxYesNo(question.c_str()) != 1) {
      EndBusyCursor();
      return 0;
    }
  }
  DoDeleteClipboard(flag, clipboard);
  SetModifiedFlag(1);
  EndBusyCursor();
  return 1;
}

int CShellDoc::DoPasteClipboard(int, ClipboardRecord* clipboard) {
  if (interactive_op_active() || !clipboard) return 0;
  if (large_stl_read) {
    if (MsgBoxYesNoCancel("Large STL model handling not yet implemented.\nExit large mode and continue?") != 1)
      return 0;
    reset_operation_state();
  }
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, paste operation unfinished");
  if (!model_is_empty() && current_node) undo_history().RecordStep("Paste", undo_model_snapshot);
  int error = 0, grown = 0;
  int32_t* result = clipboard_paste(context_record(), clipboard, &error, &grown);
  if (result) {
    SetModifiedFlag(1);
    RebuildModelTree(1, 0, result, 1, 1);
    fit_all();
    redraw("CShellDoc::DoCutClipboard");
  } else {
    const int id = paste_error_string_id(error);
    const char* fallback = "Can not paste.";
    switch (error) {
      case kPasteRootToLeaf: fallback = "Can not copy root to leaf level."; break;
      case kPasteEmpty: fallback = "Clipboard has no data."; break;
      case kPasteLevel: fallback = "The Cut/Copy object level does not match paste level"; break;
      case kPasteKind: fallback = "Can not Cut/Copy/Paste curves and surfaces."; break;
      default: break;
    }
    MsgBoxWarn(text_or(id, fallback).c_str());
  }
  EndBusyCursor();
  EnableUserInput(1);
  return result ? 1 : 0;
}

void CShellDoc::OnEditCopy() {
  record_macro_line(ID_EDIT_COPY);
  if (interactive_op_active()) return;
  DoCopyClipboard(0, &m_clipboard);
}

void CShellDoc::OnEditCut() {
  record_macro_line(ID_EDIT_CUT);
  if (interactive_op_active()) return;
  DoCutClipboard(0, &m_clipboard);
}

void CShellDoc::OnEditPaste() {
  record_macro_line(ID_EDIT_PASTE);
  if (interactive_op_active()) return;
  if (DoPasteClipboard(0, &m_clipboard)) SetModifiedFlag(1);
}

void CShellDoc::OnEditDelete() {
  record_macro_line(ID_EDIT_DELETE);
  // Curve editing deletes curve points; objects stay.
  if (view_state_stack().GetState() == STATE_CURVE_EDIT) return;
  DoDeleteObject(0, &m_clipboard);
}

// ---- Undo and Redo -----------------------------------------------------------------

namespace {

// The step's view fitted into the present panes: each pane keeps its
// viewport and the step's window height; the width follows the viewport's
// proportions.
ViewPanes adapted_view(const ViewPanes& step, const ViewPanes& present) {
  ViewPanes v = step;
  v.width = present.width;
  v.height = present.height;
  v.viewport = present.viewport;
  for (std::size_t i = 0; i < v.viewport.size(); ++i) {
    const double w = v.viewport[i][2] - v.viewport[i][0];
    const double h = v.viewport[i][3] - v.viewport[i][1];
    if (w > 0 && h > 0 && v.half_extent[i][1] > 0) v.half_extent[i][0] = v.half_extent[i][1] * w / h;
  }
  return v;
}

}  // namespace

void CShellDoc::UndoOrRedo(bool redo) {
  record_macro_line(redo ? ID_EDIT_REDO : ID_EDIT_UNDO);
  EnableUserInput(0);
  SetOperationError(redo ? "Sorry, redo operation unfinished" : "Sorry, undo operation unfinished");
  BeginBusyCursor();
  const ViewPanes before = view_panes();
  int32_t* entity = nullptr;
  const int r = redo ? undo_history().Redo(&entity) : undo_history().Undo(&entity);
  const UndoStep* step = undo_history().LastApplied();
  if (r == 1 && step) {
    tri_colour_reset();  // its picks name records of the model replaced
    const ViewPanes end =
        operation_values().undo_result_fit ? adapted_view(view_panes(), before) : before;
    EntityLocation at;
    entity_locate(entity, &at);
    RebuildModelTree(1, 0, model_buffer, 1, 0);
    const EntityLocation last = undo_history().RestoreSelection(*step);
    if (selection_is_multiple()) {
      if (ModelNode* first = selection_first_node()) current_node = first;
      if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->RefreshSelection(wxTreeItemId(), 1);
    } else {
      int32_t* rec = step->locations.empty() ? entity_from_location(at) : entity_from_location(last);
      if (CRVTreeCtrl* tree = model_tree_ctrl()) {
        tree->SelectNode(rec, 1);
      } else if (ModelNode* node = model_node_find(rec)) {
        selection_clear();
        selection_add(node);
        current_node = node;
      }
    }
    view_panes() = end;
    select_pane(view_panes().active_pane);
    if (CShellView* view = get_active_view()) view->ViewChanged();
    // The page's sliders again from the clip state the step brought back.
    g_clip_sliders = kClipSliderDefaults;
    viewing_page_update_clip_controls();
    redraw(redo ? "OnEditRedo" : "OnEditUndo");
  }
  EnableUserInput(1);
  EndBusyCursor();
}

void CShellDoc::OnEditUndo() { UndoOrRedo(false); }
void CShellDoc::OnEditRedo() { UndoOrRedo(true); }

// ---- Binding -----------------------------------------------------------------------------

void CShellDoc::BindEditCommands() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditCopy(); }, ID_EDIT_COPY);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditCut(); }, ID_EDIT_CUT);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditPaste(); }, ID_EDIT_PASTE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditDelete(); }, ID_EDIT_DELETE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditUndo(); }, ID_EDIT_UNDO);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditRedo(); }, ID_EDIT_REDO);
  for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_EDIT_UNDO, ID_EDIT_REDO})
    note_command_handler(id);
  auto copy_rule = [](wxUpdateUIEvent& e) { e.Enable(edit_command_enabled(ID_EDIT_COPY, nullptr)); };
  Bind(wxEVT_UPDATE_UI, copy_rule, ID_EDIT_COPY);
  Bind(wxEVT_UPDATE_UI, copy_rule, ID_EDIT_CUT);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(edit_command_enabled(ID_EDIT_PASTE, &m_clipboard)); },
       ID_EDIT_PASTE);
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(edit_command_enabled(ID_EDIT_DELETE, nullptr)); },
       ID_EDIT_DELETE);
}

bool edit_command_enabled(int command, const ClipboardRecord* clipboard) {
  switch (command) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
      return current_node != nullptr && !busy() && !interactive_op_active();
    case ID_EDIT_PASTE:
      return selection_count() <= 1 && !busy() && clipboard != nullptr && !clipboard->file.empty() &&
             !interactive_op_active();
    case ID_EDIT_DELETE:
      if (view_state_stack().GetState() == STATE_CURVE_EDIT) return true;
      return current_node != nullptr && !busy();
    default:
      return false;
  }
}
