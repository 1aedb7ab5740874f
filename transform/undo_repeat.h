// Undo and repeat of the transforms without model snapshots: each operation
// records a TransformUndoRecord that carries the parameters reversing it and
// those doing it again; Repeat applies the last operation to the selection
// of the moment.
#pragma once

#include <cstdint>

#include "model/entity_location.h"

struct ModelNode;

enum TransformKind : int32_t { TRANSFORM_MOVE = 0, TRANSFORM_SCALE = 1, TRANSFORM_ROTATE = 2, TRANSFORM_MIRROR = 3 };

// One half of a step: the parameters of every kind, only the step's own kind
// filled.
struct TransformUndoHalf {
  float move[3];
  int32_t move_mode;
  float move_fix[3];
  float scale[3];
  int32_t scale_mode;
  float scale_fix[3];
  float angle;  // degrees
  int32_t axis_kind;
  float axis[3];
  int32_t rotate_mode;
  float rotate_fix[3];
  int32_t mirror_direction;  // 1-6: -X, -Y, -Z, +X, +Y, +Z
  float mirror_offset;
  int32_t pivot_mode;
  int32_t mirror_mode;
  float mirror_fix[3];
};

// 62 words: size, kind, the undo half (words 2-31), the redo half (32-61).
struct TransformUndoRecord {
  int32_t size = 248;
  int32_t kind = TRANSFORM_MOVE;
  TransformUndoHalf undo{};
  TransformUndoHalf redo{};
};
static_assert(sizeof(TransformUndoHalf) == 30 * 4, "a half is 30 words");
static_assert(sizeof(TransformUndoRecord) == 248, "the record is 62 words");

// Where the steps go: the document's undo history, installed by the
// application. record_step answers 1 when a step was recorded.
struct TransformUndoServices {
  int (*record_step)(const char* name, const TransformUndoRecord& record, int32_t* rec) = nullptr;
  // Makes the node the only selected one in the model tree.
  void (*select_tree_node)(ModelNode* node) = nullptr;
};
TransformUndoServices& transform_undo_services();

// The parameters of the last operation, for Repeat.
struct TransformRepeatParams {
  int32_t kind = TRANSFORM_MOVE;
  bool repeat_available = false;
  float move[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float angle = 0;
  int32_t axis_kind = 3;
  float axis[3] = {0, 0, 1};
  int32_t mirror_direction = 1;
  float mirror_offset = 0;
  int32_t pivot_mode = 0;
};
TransformRepeatParams& transform_repeat_params();

struct TransformUndoState {
  bool undo_in_progress = false;
  // While set, scale steps are not recorded (an interactive scale sizes an
  // auxiliary object).
  bool sizing_auxiliary = false;
};
TransformUndoState& transform_undo_state();
// Repeat parameters and state back to their start.
void transform_undo_reset();

// Recording, called by the operations with the current record.
void store_move_undo(int32_t* rec, const float d[3]);
void store_scale_undo(int32_t* rec, const float s[3], const double fix[3]);
void store_rotate_undo(int32_t* rec, float angle, int axis_kind, const float axis[3], const double fix[3]);
void store_mirror_undo(int32_t* rec, int direction, float offset, int pivot_mode, const double fix[3]);
void store_move_repeat(const float d[3]);
void store_scale_repeat(const float s[3]);
void store_rotate_repeat(float angle, int axis_kind, const float axis[3]);
void store_mirror_repeat(int direction, float offset, int pivot_mode);

// Applies the undo half (action 1) or the redo half (action 2) of a step to
// the record it belongs to: the record is selected first unless several
// objects are selected. A null record (the step's object is gone) applies
// nothing and shows why. 1 when the step was applied.
int transform_undo_apply(int action, const TransformUndoRecord& record, int32_t* rec);
// The step's record when it still stands at the location, else null.
int32_t* transform_step_record(const EntityLocation& location);

// The Repeat command: the last operation on the present selection, about its
// present fix points; undo recorded, repeat not. 1 when it changed something.
int repeat_transform();
// Whether Repeat can run: kept parameters and a selection to transform.
bool repeat_transform_enabled();
