#include "commands/operation_frame.h"

#include <wx/utils.h>

#include <algorithm>
#include <cstring>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/message_boxes.h"
#include "app/settings_ids.h"
#include "app/text_format.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "select/selection_mode.h"
#include "transform/transform_state.h"
#include "view/display_values.h"
#include "view/interaction_state.h"

namespace {

OperationFrameState g_frame;
DocumentServices g_services;

constexpr int IDS_LARGE_MODE_EXIT = 40463;
constexpr int IDS_SELECT_SHELL = 40373;
constexpr int IDS_USE = 40677;

void redraw(const char* reason) {
  if (g_services.redraw_all_views) g_services.redraw_all_views(reason);
}

void start_state() {
  g_frame = OperationFrameState{};
  for (auto& kind : g_frame.show_before) kind.fill(1);
}

const int g_started = (start_state(), 0);

int find_levels(const CommandLevelRow* rows, int command) {
  for (const CommandLevelRow* r = rows; r->command != -1; ++r)
    if (r->command == command) return r->levels;
  return 0;
}

}  // namespace

OperationFrameState& operation_frame() {
  (void)g_started;
  return g_frame;
}

void operation_frame_reset() { start_state(); }

DocumentServices& document_services() { return g_services; }
void document_services_reset() { g_services = DocumentServices{}; }

void doc_set_modified(int modified) {
  if (g_services.set_modified_flag) g_services.set_modified_flag(modified);
}
void doc_reset_error_locator() {
  if (g_services.reset_error_locator) g_services.reset_error_locator();
}
void doc_update_error_locator() {
  if (g_services.update_error_locator) g_services.update_error_locator();
}
void doc_changes_to_model_tree(int32_t* result) {
  if (!result) return;
  if (g_services.rebuild_model_tree)
    g_services.rebuild_model_tree(1, 0, result, 1, 1);
  else
    selection_rebuild_top_level(result);
  if (g_services.refresh_node_and_fit) g_services.refresh_node_and_fit(current_node, 0);
  if (g_services.redraw_all_views) g_services.redraw_all_views("CShellDoc::ChangesToModelTree");
}
void doc_draw_hold(int hold) {
  if (repair_driver_hooks().scene_draw_hold) repair_driver_hooks().scene_draw_hold(hold);
}

// ---- Update rules ----

bool update_rule_enabled(UpdateRule rule) {
  const bool common = current_node != nullptr && GetOperationStatus() == 0;
  const bool single = selection_count() <= 1;
  const bool not_recording = macro_recording == 0;
  switch (rule) {
    case UpdateRule::kCommon: return common;
    case UpdateRule::kCommonSingle: return common && single;
    case UpdateRule::kCommonNotRecording: return common && not_recording;
    case UpdateRule::kCommonSingleNotRecording: return common && single && not_recording;
    case UpdateRule::kIdle: return GetOperationStatus() == 0;
    case UpdateRule::kAlways:
    case UpdateRule::kNone: return true;
  }
  return true;
}

// ---- Messages ----

bool macro_hides_dialogs() { return macro_playing != 0 && macro_ask_params == 0; }

std::string frame_text(int id) { return GetLangText(id); }

std::string with_values(const std::string& text, std::string_view conversion,
                        std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < text.size();) {
    if (next != values.end() && text.compare(i, conversion.size(), conversion) == 0) {
      out += *next++;
      i += conversion.size();
    } else if (text.compare(i, 2, "%%") == 0) {
      out += '%';
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

void command_message_text(const std::string& text) {
  if (macro_hides_dialogs()) return;
  MsgBoxOk(text.c_str());
}

void command_message(int text_id) { command_message_text(frame_text(text_id)); }

void command_not_available(const char* operation) {
  if (!macro_hides_dialogs()) MsgBoxWarn((std::string(operation) + " is not available.").c_str());
}

int command_question(int text_id, int setting_id, bool yes_no) {
  const std::string text = frame_text(text_id);
  if (IsMvpEdition()) return yes_no ? MsgBoxYesNo(text.c_str()) : MsgBoxOkCancel(text.c_str());
  const int r = yes_no ? HidableMsgBoxStyle4(text.c_str(), setting_id)
                       : HidableMsgBoxStyle2(text.c_str(), setting_id);
  return r == kHiddenMsgBox || r == 1 ? 1 : 0;
}

int large_model_question() {
  if (!large_stl_read) return 1;
  if (MsgBoxYesNoCancel(frame_text(IDS_LARGE_MODE_EXIT).c_str()) != 1) return 0;
  reset_operation_state();
  return 1;
}

// ---- Settings pages ----

int ShowOperationSettings(int sheet, int page) {
  g_frame.latest_sheet = sheet;
  g_frame.latest_page = page;
  const bool valid = sheet >= 1 && sheet <= kSheetKinds && page >= 0 && page < kSheetPages;
  const int flag = valid ? g_frame.show_before[static_cast<std::size_t>(sheet)]
                                             [static_cast<std::size_t>(page)]
                         : 0;
  const bool show = (!macro_playing && flag != 0) || (macro_playing && macro_ask_params);
  if (!show || g_switches.quiet_mode_flag || !valid) return 1;
  g_frame.sheet_page[static_cast<std::size_t>(sheet)] = page;
  g_frame.in_command_page = page;
  const int ok = RunSettingsSheetCommand(sheet, "ShowOperationSettings Cancel");
  g_frame.in_command_page = -1;
  return ok;
}

int ShowOperationSettingsFor(int faceted_page, int sheet, int page) {
  const int edition = g_edition.edition;
  if (edition == 4 || edition == 5) return ShowOperationSettings(8, faceted_page);
  return ShowOperationSettings(sheet, page);
}

int RunSettingsSheetCommand(int kind, const char* cancel_reason) {
  const DisplayValues saved = display_values();
  const int ok = g_services.run_settings_sheet ? g_services.run_settings_sheet(kind) : 1;
  if (ok) {
    g_frame.settings_accepted = 1;
    return 1;
  }
  display_values() = saved;
  if (g_services.reset_background_colour) g_services.reset_background_colour();
  redraw(cancel_reason);
  g_frame.settings_accepted = 0;
  return 0;
}

// ---- Group level ----

int32_t* current_record() { return current_node ? model_node_entity(current_node) : nullptr; }

void ClearCounters(int32_t* counters, int n) {
  for (int i = 0; i < n; ++i) counters[i] = 0;
}

std::string group_label(int position, const char* name) {
  std::string label = std::to_string(position) + ". ";
  label += name && *name ? name : "NONAME";
  return cut_utf8(label, 255);
}

namespace {

// The model tree's group item that holds rec (the first group item for the
// ROOT): its node, its 1-based position among the group items in *position.
// ROOT children without an item are not counted.
ModelNode* group_node_of(int32_t* rec, int* position) {
  if (!model_buffer || !rec) return nullptr;
  ModelNode* found = nullptr;
  int n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    ModelNode* node = model_node_find(c);
    if (!node) return true;
    ++n;
    if (rec == model_buffer || (rec >= c && rec < rec_end(c))) {
      found = node;
      *position = n;
      return false;
    }
    return true;
  });
  return found;
}

}  // namespace

int SuggestGroupLevel(int text_id, int ask) {
  if (selection_is_multiple()) {
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
      const int32_t* rec = model_node_entity(n);
      if (!rec || get_record_listdepth(rec) != LEVEL_GROUP) {
        command_message(IDS_SELECT_SHELL);
        return 0;
      }
    }
    return 1;
  }
  int32_t* rec = current_record();
  if (!rec) return 0;
  if (get_record_listdepth(rec) == LEVEL_GROUP) return 1;
  int position = 0;
  ModelNode* node = group_node_of(rec, &position);
  if (!node) return 0;
  if (ask) {
    std::string use = frame_text(text_id);
    if (use.empty()) use = frame_text(IDS_USE);
    // Commands are named by their menu text: asked without its mnemonic.
    use = wxStripMenuCodes(wxString::FromUTF8(use), wxStrip_Mnemonics).utf8_string();
    const std::string question = format_inserts(
        "%1!s! \"%2!s!\"?", {use, group_label(position, node->name)});
    if (!MsgBoxOkCancel(question.c_str())) return 0;
  }
  if (g_services.select_node) {
    g_services.select_node(node);
  } else {
    selection_clear();
    selection_add(node);
    current_node = node;
  }
  redraw("CShellDoc::SuggestGroupLevel 1");
  return 1;
}

// ---- Target pick ----

int command_pick_levels(int command) { return find_levels(kPickLevelRows, command); }
int command_selection_levels(int command) { return find_levels(kSelectionLevelRows, command); }

int CommandNeedsTarget(int command) {
  if (!operation_values().repair.select_command_target) return 0;
  return std::find(std::begin(kNoPickCommands), std::end(kNoPickCommands), command) ==
                 std::end(kNoPickCommands)
             ? 1
             : 0;
}

int SelectCommandTarget(int command) {
  if (!PickCommandTarget(command_pick_levels(command))) {
    SetStatusText("Canceled");
    redraw("selectcommandtarget cancel");
    return 0;
  }
  SetStatusText("Execute command");
  redraw("selectcommandtarget continue");
  return 1;
}

namespace {

struct LevelName {
  int bit;
  const char* name;
  int mode;
};
constexpr LevelName kLevelNames[] = {
    {kCommandLevelRoot, "root", SELECTION_MODE_PART},
    {kCommandLevelShell, "shell", SELECTION_MODE_SHELL},
    {kCommandLevelSurface, "surface", SELECTION_MODE_SURFACE},
    {kCommandLevelGap, "gap curve", SELECTION_MODE_GAP},
};

int level_count(int levels) {
  int n = 0;
  for (const LevelName& l : kLevelNames) n += (levels & l.bit) != 0;
  return n;
}

void enable_bars(int enable) {
  EnableMainFrameBars(enable);
  EnableOperationModeBar(enable);
}

}  // namespace

int PickCommandTarget(int levels) {
  SetOperationStatus(kOperationBusy, "Sorry, selection operation unfinished");
  enable_bars(0);
  std::string names;
  for (const LevelName& l : kLevelNames)
    if (levels & l.bit) {
      if (!names.empty()) names += ", ";
      names += l.name;
      if (level_count(levels) == 1) set_selection_mode(l.mode);
    }
  const std::string prompt =
      names.empty()
          ? "Select (or multiselect) object from the Model Tree or screen, press right mouse when "
            "ready, ESC to cancel."
          : "Select (or multiselect) object (" + names +
                ") from the Model Tree or screen, press right mouse when ready, ESC to cancel.";
  SetStatusText(prompt.c_str());
  g_frame.pick_active = 1;
  g_frame.pick_accepted = 0;
  g_frame.pick_cancelled = 0;
  if (g_services.run_pick_loop) g_services.run_pick_loop();
  const int result = g_frame.pick_cancelled ? 0 : g_frame.pick_accepted ? 1 : 0;
  g_frame.pick_active = g_frame.pick_accepted = g_frame.pick_cancelled = 0;
  SetOperationStatus(0, nullptr);
  enable_bars(1);
  return result;
}

int SetCommandSelectionLevel(int command) {
  const int levels = command_selection_levels(command);
  if (levels) SetSelectionLevelFor(levels);
  return 1;
}

namespace {

bool record_at_level(const int32_t* rec, int bit) {
  const int depth = get_record_listdepth(rec);
  switch (bit) {
    case kCommandLevelRoot: return depth == LEVEL_ROOT;
    case kCommandLevelShell: return depth == LEVEL_GROUP && rec_subtype(rec) == ICKTXT;
    case kCommandLevelSurface:
      return depth == LEVEL_OBJECT && is_surface_like_record(rec);
    case kCommandLevelGap: {
      const int t = rec_listtype(rec);
      return depth == LEVEL_SUBOBJECT && ((t >= 21 && t <= 26) || (t >= 31 && t <= 36));
    }
  }
  return false;
}

}  // namespace

int SetSelectionLevelFor(int levels) {
  const int32_t* rec = current_record();
  if (!rec) return 0;
  std::string names;
  bool mismatch = false, change = false;
  const bool one = level_count(levels) == 1;
  for (const LevelName& l : kLevelNames) {
    if (!(levels & l.bit)) continue;
    if (!names.empty()) names += ", ";
    names += l.name;
    if (!record_at_level(rec, l.bit)) mismatch = true;
    if (one && get_selection_mode() != l.mode) {
      set_selection_mode(l.mode);
      change = true;
    }
  }
  if (change && mismatch) {
    command_message_text("Selection mode set to '" + names +
                         "' level for easier \ngraphical selection.");
    redraw("SetSelectionLevelFor");
  }
  return 1;
}

int command_target_check(int command) {
  if (CommandNeedsTarget(command) && !SelectCommandTarget(command)) return 0;
  SetCommandSelectionLevel(command);
  return 1;
}

void start_interactive_scale() {
  TransformRuntime& rt = transform_runtime();
  rt.state = XF_SCALE;
  rt.active = 1;
  show_transform_prompt();
  push_view_state(STATE_TRANSFORM);
}
