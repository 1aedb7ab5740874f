// The undo and redo history of the main frame.
//
// Every operation that changes the model records a step before it changes
// anything. A step owns a block made by the snapshot function the caller
// chose (a snapshot of the whole model, a copy of the mark-up list, or a
// self-reversing transform record), the view at the moment of recording and
// the selection as entity locations. Undo and Redo hand the block back to
// its function, then set the view and the selection of the step.
//
// Kinds of steps: a model step holds the state before its operation; an
// after-state, added by the history itself, holds the state after the newest
// model step so that it can be redone; a self-reversing step is applied
// backwards and forwards to the model as it stands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/entity_location.h"
#include "model/io/undo_snapshots.h"
#include "view/view_record.h"

class wxEvtHandler;
class wxUpdateUIEvent;

// A step's block; each snapshot function keeps its own type of block.
struct UndoBlock {
  virtual ~UndoBlock() = default;
};
using UndoBlockPtr = std::unique_ptr<UndoBlock>;

enum UndoStepKind : int32_t {
  UNDO_STEP_EMPTY = -1,
  UNDO_STEP_MODEL = 0,
  UNDO_STEP_AFTER_STATE = 1,
  UNDO_STEP_SELF_REVERSING = 2,
};

// The snapshot protocol. op 0 takes: the block holds the caller's data on
// entry (or null) and the step's block on return; answers the size of the
// block, 0 when none was made. op 1 undoes, op 2 redoes (location: the
// entity the step concerns), op 3 releases; non-zero on success. A failure
// sets undo_error_code (model/io/undo_snapshots.h) before answering 0.
using UndoSnapshotCall = int (*)(int op, UndoBlockPtr& block, EntityLocation* location);

// A snapshot function with the kind of the steps it makes: a model state
// (UNDO_STEP_MODEL) or a self-reversing record (UNDO_STEP_SELF_REVERSING).
struct UndoSnapshotFn {
  UndoSnapshotCall call = nullptr;
  int32_t kind = UNDO_STEP_MODEL;
  bool operator==(const UndoSnapshotFn&) const = default;
};

// The whole model's snapshot (a file in the private temporary folder).
struct ModelSnapshotBlock : UndoBlock {
  UndoSlot record;
};
int undo_model_snapshot_call(int op, UndoBlockPtr& block, EntityLocation* location);
inline constexpr UndoSnapshotFn undo_model_snapshot{undo_model_snapshot_call, UNDO_STEP_MODEL};

struct UndoStep {
  int32_t kind = UNDO_STEP_EMPTY;
  std::string name;  // at most 19 bytes, cut at a character boundary
  UndoSnapshotFn function;
  UndoBlockPtr block;
  std::unique_ptr<ViewRecord> view;  // with every block
  std::vector<EntityLocation> locations;
};

// What the history needs of the view; null entries do nothing.
struct UndoViewHooks {
  // Fills a record from the current view (view state and the extra view
  // settings), and sets the view from one.
  void (*save_view)(ViewRecord& record) = nullptr;
  void (*restore_view)(const ViewRecord& record) = nullptr;
};
UndoViewHooks& undo_view_hooks();
void undo_view_hooks_reset();

class UndoHistory {
 public:
  static constexpr int kMaxSteps = 100;
  static constexpr std::size_t kNameBytes = 19;

  UndoHistory() = default;
  // The steps' snapshot files go with the history at a normal end.
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Enabled flag and limit from the settings' values (STG_UNDO_ENABLED,
  // STG_UNDO_MAX_LEVEL); no steps.
  void Init();
  // Records a step before an operation. 0 when the history is off or no
  // step was recorded, else 1.
  int RecordStep(std::string_view name, const UndoSnapshotFn& function, UndoBlockPtr data = nullptr);
  // 0 when the history is off or applying failed, else 1 (also when there
  // was nothing to undo). *entity: the entity at the step's restored
  // location, or null.
  int Undo(int32_t** entity);
  int Redo(int32_t** entity);
  // 1 and the name that Undo / Redo would apply; 0 when it is not possible.
  int UndoName(std::string* name) const;
  int RedoName(std::string* name) const;
  // Reselects the step's objects; the last location (all 0 for none).
  EntityLocation RestoreSelection(const UndoStep& step);
  int ClearAll();
  int RemoveLastStep();
  // Puts back the state the newest step saved before its operation, with the
  // step's selection and view, and drops the step: as if the operation had
  // not run. 1; 0 when the newest step is no model step that Undo would apply
  // next, or applying failed.
  int RevertLastStep();
  int DiscardRedo();
  // The Customize command's options: a limit other than 0 is used clamped
  // into 5..100; switching off releases every step.
  void SetOptions(int enabled, int limit);
  // 1 when no undo error is pending; else shows the error naming the
  // temporary folder, switches the history off and answers 0.
  int ReportError();

  // The step the last Undo or Redo applied, or null.
  const UndoStep* LastApplied() const;
  bool enabled() const { return enabled_ != 0; }
  int count() const { return static_cast<int>(steps_.size()); }
  int current() const { return current_; }
  int limit() const { return limit_; }
  const UndoStep& step(int i) const { return steps_[static_cast<std::size_t>(i)]; }

  // The step name as kept: cut to 19 bytes before the last word that does
  // not fit whole (a first word too long at a UTF-8 character boundary).
  static std::string StepName(std::string_view name);

 private:
  // Takes a snapshot and adds it as a step of the kind. 1 added; 0 with the
  // history switched off by an error; -1 when the function made no block
  // (nothing added).
  int TakeAndAdd(std::string_view name, const UndoSnapshotFn& function, int32_t kind,
                 UndoBlockPtr data);
  void AddStep(UndoStep step);
  void Release(UndoStep& step);
  int Apply(int index, int op, int32_t** entity);
  int SlotKind(int i) const;

  int32_t enabled_ = 0;
  int32_t limit_ = 20;
  int32_t current_ = -1;
  int32_t last_applied_ = -1;
  std::vector<UndoStep> steps_;
};

// The main frame's history.
UndoHistory& undo_history();

// The text of the Undo or Redo item: the menu text up to its first tab, " "
// and the step's name when there is a step (null: none), then a tab and the
// key's label when a key is bound (empty: none).
std::string undo_item_text(std::string_view menu_text, const std::string* step_name,
                           std::string_view key_label);
// The Edit menu's Undo and Redo name the step they apply and are enabled
// exactly when there is one and the program is not busy.
void OnUpdateEditUndo(wxUpdateUIEvent& event);
void OnUpdateEditRedo(wxUpdateUIEvent& event);
// Sets up the history when the frame is built, keeps the view panes' cameras
// with each step and binds the two update handlers to the frame.
void InstallUndoHistory(wxEvtHandler* frame);
