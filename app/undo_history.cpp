#include "app/undo_history.h"
#include "view/view_state.h"

#include <algorithm>
#include <new>
#include <utility>

#include <wx/event.h>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/shell_values.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "view/clip_state.h"
#include "view/scene.h"
#include "view/shortcuts.h"

namespace {

UndoViewHooks g_view_hooks;
UndoHistory g_history;

// A limit in use: 0 stays 0 (nothing is recorded), others within 5..100.
int32_t limit_in_use(int limit) {
  if (limit == 0) return 0;
  return std::clamp(limit, 5, UndoHistory::kMaxSteps);
}

// The text of an undo error code: the translated string 40410 + code, else
// its English default.
std::string undo_error_text(int code) {
  std::string text = GetLangText(40410 + code);
  if (!text.empty()) return text;
  switch (code) {
    case UNDO_NO_DIR: return "No Undo directory";
    case UNDO_FILE_OPEN: return "Can not open Undo file";
    case UNDO_FILE_READ: return "Can not read Undo file";
    case UNDO_MEM_END: return "Memory end while performing Undo";
    default: return "Undo error " + std::to_string(code);
  }
}

}  // namespace

UndoViewHooks& undo_view_hooks() { return g_view_hooks; }
void undo_view_hooks_reset() { g_view_hooks = UndoViewHooks{}; }

int undo_model_snapshot_call(int op, UndoBlockPtr& block, EntityLocation*) {
  auto* snapshot = dynamic_cast<ModelSnapshotBlock*>(block.get());
  switch (op) {
    case 0: {
      std::unique_ptr<ModelSnapshotBlock> b;
      try {
        b = std::make_unique<ModelSnapshotBlock>();
      } catch (const std::bad_alloc&) {
        undo_error_code = UNDO_MEM_END;
        return 0;
      }
      const int size = undo_snapshot_take(b->record);
      if (size == 0) return 0;
      block = std::move(b);
      return size;
    }
    case 1:
    case 2:
      if (!snapshot) {
        undo_error_code = UNDO_FILE_READ;
        return 0;
      }
      return undo_snapshot_restore(snapshot->record);
    case 3:
      if (snapshot) undo_record_free(snapshot->record);
      block.reset();
      return 1;
    default:
      return 1;
  }
}

std::string UndoHistory::StepName(std::string_view name) {
  if (name.size() <= kNameBytes) return std::string(name);
  // Cut before the last word that does not fit whole; a first word longer
  // than the limit is cut at a character.
  std::size_t n = kNameBytes;
  if (name[n] != ' ') {
    std::size_t blank = name.rfind(' ', n);
    while (blank != std::string_view::npos && blank > 0 && name[blank - 1] == ' ') --blank;
    if (blank != std::string_view::npos && blank > 0) {
      n = blank;
    } else {
      while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
  }
  while (n > 0 && name[n - 1] == ' ') --n;
  return std::string(name.substr(0, n));
}

UndoHistory::~UndoHistory() { ClearAll(); }

void UndoHistory::Init() {
  ClearAll();
  enabled_ = shell_values().undo_enabled ? 1 : 0;
  limit_ = limit_in_use(shell_values().undo_max_level);
  current_ = -1;
  last_applied_ = -1;
}

int UndoHistory::SlotKind(int i) const {
  if (i < 0 || i >= count()) return UNDO_STEP_EMPTY;
  return steps_[static_cast<std::size_t>(i)].kind;
}

void UndoHistory::Release(UndoStep& step) {
  if (step.block && step.function.call) step.function.call(3, step.block, nullptr);
  step.block.reset();
  step.view.reset();
  step.locations.clear();
  step.kind = UNDO_STEP_EMPTY;
}

int UndoHistory::ReportError() {
  const int code = undo_error_code;
  if (code == UNDO_OK) return 1;
  undo_error_code = UNDO_OK;
  std::string text = undo_error_text(code);
  text += " (in directory ";
  text += get_temp_dir().string();
  text += ").";
  MsgBoxOk(text.c_str());
  enabled_ = 0;
  return 0;
}

void UndoHistory::AddStep(UndoStep step) {
  // The oldest steps go while the table is full, and an after-state never
  // begins it.
  while (!steps_.empty() && count() >= std::min<int>(limit_, kMaxSteps)) {
    Release(steps_.front());
    steps_.erase(steps_.begin());
    current_ = std::max(current_ - 1, -1);
    last_applied_ = std::max(last_applied_ - 1, -1);
    while (!steps_.empty() && steps_.front().kind == UNDO_STEP_AFTER_STATE) {
      Release(steps_.front());
      steps_.erase(steps_.begin());
      current_ = std::max(current_ - 1, -1);
      last_applied_ = std::max(last_applied_ - 1, -1);
    }
  }
  steps_.push_back(std::move(step));
  current_ = count() - 1;
}

int UndoHistory::TakeAndAdd(std::string_view name, const UndoSnapshotFn& function, int32_t kind,
                            UndoBlockPtr data) {
  UndoStep step;
  step.block = std::move(data);
  undo_error_code = UNDO_OK;
  const int size = function.call ? function.call(0, step.block, nullptr) : 0;
  if (size == 0 || !step.block) {
    if (step.block && function.call) function.call(3, step.block, nullptr);
    return ReportError() ? -1 : 0;
  }
  try {
    step.view = std::make_unique<ViewRecord>();
    if (g_view_hooks.save_view) g_view_hooks.save_view(*step.view);
    save_selection_locations(&step.locations);
    step.name = StepName(name);
  } catch (const std::bad_alloc&) {
    function.call(3, step.block, nullptr);
    undo_error_code = UNDO_MEM_END;
    return ReportError();
  }
  step.kind = kind;
  step.function = function;
  AddStep(std::move(step));
  return 1;
}

int UndoHistory::RecordStep(std::string_view name, const UndoSnapshotFn& function, UndoBlockPtr data) {
  if (!enabled_) return 0;
  if (limit_ == 0 || !function.call) {
    if (data && function.call) function.call(3, data, nullptr);
    return 0;
  }
  DiscardRedo();
  const int32_t kind = function.kind == UNDO_STEP_SELF_REVERSING ? UNDO_STEP_SELF_REVERSING : UNDO_STEP_MODEL;
  if (kind == UNDO_STEP_SELF_REVERSING && !steps_.empty() && steps_.back().kind == UNDO_STEP_MODEL) {
    // The last model step stays redoable once a self-reversing step follows.
    const std::string last_name = steps_.back().name;
    const UndoSnapshotFn last_function = steps_.back().function;
    if (TakeAndAdd(last_name, last_function, UNDO_STEP_AFTER_STATE, nullptr) != 1) {
      if (data) function.call(3, data, nullptr);
      return 0;
    }
  }
  return TakeAndAdd(name, function, kind, std::move(data)) == 1 ? 1 : 0;
}

EntityLocation UndoHistory::RestoreSelection(const UndoStep& step) {
  if (step.locations.empty()) {
    selection_clear();
    return EntityLocation{};
  }
  restore_selection_locations(step.locations);
  return step.locations.back();
}

int UndoHistory::Apply(int index, int op, int32_t** entity) {
  last_applied_ = index;
  UndoStep& step = steps_[static_cast<std::size_t>(index)];
  EntityLocation location;
  if (step.kind == UNDO_STEP_SELF_REVERSING) {
    location = RestoreSelection(step);
    if (entity) *entity = entity_from_location(location);
  }
  undo_error_code = UNDO_OK;
  if (!step.function.call(op, step.block, &location) && !ReportError()) return 0;
  if (step.kind != UNDO_STEP_SELF_REVERSING) {
    location = RestoreSelection(step);
    if (entity) *entity = entity_from_location(location);
  }
  if (step.view && g_view_hooks.restore_view) g_view_hooks.restore_view(*step.view);
  return 1;
}

int UndoHistory::Undo(int32_t** entity) {
  if (entity) *entity = nullptr;
  if (!enabled_) return 0;
  if (current_ >= 0 && current_ == count() - 1 && SlotKind(current_) == UNDO_STEP_MODEL) {
    // The state after the newest model step, for its redo. Without it the
    // step is not undone: the present model would be lost.
    const std::string name = steps_.back().name;
    const UndoSnapshotFn function = steps_.back().function;
    if (TakeAndAdd(name, function, UNDO_STEP_AFTER_STATE, nullptr) != 1) return 0;
    --current_;
  }
  if (current_ < 0) {
    last_applied_ = -1;
    return 1;
  }
  const int index = current_;
  current_ = index - 1;
  if (current_ > 0 && SlotKind(current_) == UNDO_STEP_AFTER_STATE) current_ = index - 2;
  return Apply(index, 1, entity);
}

namespace {

bool holds_state(int kind) { return kind == UNDO_STEP_MODEL || kind == UNDO_STEP_AFTER_STATE; }

}  // namespace

int UndoHistory::Redo(int32_t** entity) {
  if (entity) *entity = nullptr;
  if (!enabled_) return 0;
  const int n = count();
  if (current_ >= n - 1 || (current_ == n - 2 && SlotKind(n - 1) == UNDO_STEP_AFTER_STATE)) {
    last_applied_ = -1;
    return 1;
  }
  const int i = current_ + 1;
  int next_current = i;
  int target = -1;
  switch (SlotKind(i)) {
    case UNDO_STEP_SELF_REVERSING:
      target = i;
      break;
    case UNDO_STEP_MODEL:
      if (holds_state(SlotKind(i + 1))) target = i + 1;
      break;
    case UNDO_STEP_AFTER_STATE:
      if (SlotKind(i + 1) == UNDO_STEP_MODEL && holds_state(SlotKind(i + 2))) {
        next_current = i + 1;
        target = i + 2;
      } else if (SlotKind(i + 1) == UNDO_STEP_SELF_REVERSING) {
        next_current = i + 1;
        target = i + 1;
      }
      break;
    default:
      break;
  }
  if (target < 0) {
    last_applied_ = -1;
    return 1;
  }
  current_ = next_current;
  return Apply(target, 2, entity);
}

int UndoHistory::UndoName(std::string* name) const {
  if (!enabled_ || steps_.empty() || current_ < 0) return 0;
  if (name) *name = steps_[static_cast<std::size_t>(current_)].name;
  return 1;
}

int UndoHistory::RedoName(std::string* name) const {
  const int n = count();
  if (!enabled_ || n == 0 || current_ >= n - 1) return 0;
  if (current_ == n - 2 && SlotKind(n - 1) == UNDO_STEP_AFTER_STATE) return 0;
  const int i = current_ + 1;
  int shown = -1;
  // The name of the operation that Redo does again.
  switch (SlotKind(i)) {
    case UNDO_STEP_SELF_REVERSING: shown = i; break;
    case UNDO_STEP_MODEL:
      if (holds_state(SlotKind(i + 1))) shown = i;
      break;
    case UNDO_STEP_AFTER_STATE:
      if (SlotKind(i + 1) == UNDO_STEP_MODEL && holds_state(SlotKind(i + 2))) shown = i + 1;
      else if (SlotKind(i + 1) == UNDO_STEP_SELF_REVERSING) shown = i + 1;
      break;
    default:
      break;
  }
  if (shown < 0) return 0;
  if (name) *name = steps_[static_cast<std::size_t>(shown)].name;
  return 1;
}

int UndoHistory::ClearAll() {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) Release(*it);
  steps_.clear();
  current_ = -1;
  last_applied_ = -1;
  return 1;
}

int UndoHistory::RemoveLastStep() {
  if (steps_.empty()) return 1;
  Release(steps_.back());
  steps_.pop_back();
  current_ = std::max(current_ - 1, -1);
  // An after-state left last is the redo target of the step before it.
  if (SlotKind(current_) == UNDO_STEP_AFTER_STATE) --current_;
  if (last_applied_ >= count()) last_applied_ = -1;
  return 1;
}

int UndoHistory::RevertLastStep() {
  const int last = count() - 1;
  if (!enabled_ || last < 0 || current_ != last || SlotKind(last) != UNDO_STEP_MODEL) return 0;
  if (!Apply(last, 1, nullptr)) return 0;
  RemoveLastStep();
  return 1;
}

int UndoHistory::DiscardRedo() {
  const int n = count();
  if (n == 0 || current_ == n - 1) return 1;
  if (current_ == n - 2 && SlotKind(n - 1) == UNDO_STEP_AFTER_STATE) return 1;
  while (count() > current_ + 1) {
    Release(steps_.back());
    steps_.pop_back();
  }
  if (last_applied_ >= count()) last_applied_ = -1;
  return 1;
}

void UndoHistory::SetOptions(int enabled, int limit) {
  enabled_ = enabled ? 1 : 0;
  shell_values().undo_enabled = enabled_;
  shell_values().undo_max_level = limit;
  limit_ = limit_in_use(limit);
  if (!enabled_) ClearAll();
}

const UndoStep* UndoHistory::LastApplied() const {
  if (last_applied_ < 0 || last_applied_ >= count()) return nullptr;
  return &steps_[static_cast<std::size_t>(last_applied_)];
}

UndoHistory& undo_history() { return g_history; }

std::string undo_item_text(std::string_view menu_text, const std::string* step_name,
                           std::string_view key_label) {
  std::string text(menu_text.substr(0, menu_text.find('\t')));
  if (step_name) text += " " + *step_name;
  if (!key_label.empty()) {
    text += '\t';
    text += key_label;
  }
  return text;
}

namespace {

void update_undo_item(wxUpdateUIEvent& event, int command, int has_step, const std::string& name,
                      const char* fallback) {
  std::string menu_text = main_menu_command_text(command);
  if (menu_text.empty()) menu_text = fallback;
  std::string key;
  GetShortcutLabel(command, key);
  event.SetText(wxString::FromUTF8(undo_item_text(menu_text, has_step ? &name : nullptr, key)));
  event.Enable(has_step && GetOperationStatus() == 0);
}

}  // namespace

void OnUpdateEditUndo(wxUpdateUIEvent& event) {
  std::string name;
  const int has_step = g_history.UndoName(&name);
  update_undo_item(event, ID_EDIT_UNDO, has_step, name, "&Undo");
}

void OnUpdateEditRedo(wxUpdateUIEvent& event) {
  std::string name;
  const int has_step = g_history.RedoName(&name);
  update_undo_item(event, ID_EDIT_REDO, has_step, name, "&Redo");
}

namespace {

// A step's view: the panes and the clip tail.
void save_panes(ViewRecord& r) {
  view_state_save(&r);
  view_state_save_extra(&r);
}

void restore_panes(const ViewRecord& r) {
  view_state_restore_extra(&r);
  view_state_restore(&r);
}

}  // namespace

void InstallUndoHistory(wxEvtHandler* frame) {
  g_history.Init();
  if (!frame) return;
  g_view_hooks.save_view = save_panes;
  g_view_hooks.restore_view = restore_panes;
  frame->Bind(wxEVT_UPDATE_UI, &OnUpdateEditUndo, ID_EDIT_UNDO);
  frame->Bind(wxEVT_UPDATE_UI, &OnUpdateEditRedo, ID_EDIT_REDO);
}
