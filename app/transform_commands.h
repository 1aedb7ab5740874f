// The transform steps of the undo history and the document's transform,
// fix-point, Duplicate and Repeat commands.
#pragma once

#include <cstdint>

#include "app/undo_history.h"
#include "transform/undo_repeat.h"

// A self-reversing step: the transform's record and where its object stood.
struct TransformUndoBlock : UndoBlock {
  TransformUndoRecord record;
  EntityLocation location;
};
int transform_undo_call(int op, UndoBlockPtr& block, EntityLocation* location);
inline constexpr UndoSnapshotFn undo_transform_step{transform_undo_call, UNDO_STEP_SELF_REVERSING};

// Records a transform step of the record's object in the main frame's
// history. 1 when recorded.
int record_transform_step(const char* name, const TransformUndoRecord& record, int32_t* rec);

// The transform library's services: undo steps, tree selection, modified
// flag, pick buffers, view fit and redraw.
void install_transform_services();

// What the transform commands need from above: the error locator's reset at
// their start and the large-model question before Duplicate (1 to go on)
// (null: none).
struct NumericTransformServices {
  void (*reset_error_locator)() = nullptr;
  int (*large_model_question)() = nullptr;
};
NumericTransformServices& numeric_transform_services();
// The numeric commands' remembered values (value type, angle, axis, mirror
// offset) back to their start values.
void numeric_transform_reset();

// The point a placing command (Move Position, Move Center, Move Level)
// proposes on a platform: a box's minimum corner, the centre of its floor,
// its floor level in out[0]; a cylinder's from its origin and radius. All 0
// without a platform.
struct CPlatform;
void placement_proposal(int command, const CPlatform* platform, double out[3]);

// Whether a transform command may run now (the update rules of the bound
// commands).
bool transform_command_enabled(int command);
// Runs a transform command (also the numeric ones and the dialog-only
// ones, bound with the document's commands); 1 when it changed something.
int run_transform_command(int command);
// The check mark of a fix-point, user-plane or mode command.
bool transform_command_checked(int command);

// The opening refusals of the mode commands, shown: a current node without
// data (40079), then with platform an entity missing or holding a printer
// platform (40328). True when refused.
bool transform_mode_refused(bool platform);
// The error locator's reset and the view state kept, as a mode starts.
void transform_reset_error_locator();
void transform_record_view_state();

// Every selected node whose entity exists holds a transformable object.
bool transform_selection_transformable();

// The pick modes that run in the single view only, not while a macro is
// recorded.
bool transform_pick_mode_allowed();
// Starts a pick mode (the caller made the opening checks): its state
// written over the one it found, the view state kept, TransformActive set
// when active, the Transform interaction state pushed, the mode begun. 1.
int start_transform_pick_mode(int state, bool active);
