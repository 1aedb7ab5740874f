// "Boolean parameters": the modeless window in which the user picks two
// shells in the model tree or the view ("Set shell 1", "Set shell 2" take the
// current node, or the tree's multiple selection as an operand list), one of
// five operations and, for "Cut 1st with 2nd", a tolerance; OK runs the
// boolean on the operand slots of model/ops/boolean_ops.h and repairs a Join
// or Remove result. While picked, a shell is drawn in its part colour; the
// saved appearances come back on every way out (OK, Cancel, an empty result,
// No to the orientation question).
//
// The picking and the run are plain functions over the operand slots, so
// they work without a window; the window only shows their state.
// install_boolean_dialog puts the window into boolean_dialog_hooks().
#pragma once

#include <cstdint>
#include <string>

constexpr int IDD_BOOLEANDIALOG = 10093;
constexpr int IDC_BOOL_PART1 = 30747;
constexpr int IDC_BOOL_PART2 = 30748;
constexpr int IDC_BOOL_NAME1 = 30749;
constexpr int IDC_BOOL_NAME2 = 30750;
constexpr int IDC_BOOL_ADD = 30374;
constexpr int IDC_BOOL_DELETE = 30378;
constexpr int IDC_BOOL_INTERSECT = 30561;
constexpr int IDC_BOOL_CUT_FACES = 30562;
constexpr int IDC_BOOL_MERGE_FACES = 30563;
constexpr int IDC_BOOL_REMOVE_ORIG = 32130;
constexpr int IDC_BOOL_TOLERANCE = 32332;
constexpr int IDC_BOOL_TOLERANCE_STATIC = 32360;
constexpr int IDC_BOOL_OK = 30384;
constexpr int IDC_BOOL_CANCEL = 30386;
constexpr int ID_BOOL_HELP = 20007;
constexpr int IDD_BOOLEANDIALOG_MULTIPLE = 10436;
constexpr int IDC_BOOL_REMOVE_ORIG_MUL = 32131;

// Part colours (shell 1, shell 2, the connector).
inline constexpr float kBooleanPartColour[3][3] = {{0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}};

// The radios, in order: Join, Remove, Intersect, Cut 1st with 2nd, Merge.
constexpr int kBooleanRadios = 5;
// The operation code of boolean_run for a radio (0, 1, 2, 8, 9).
int boolean_operation_code(int radio);
// Whether the tolerance field is enabled under the radio (Cut only).
bool boolean_tolerance_enabled(int radio);

// The part check of rec against the other part's record (null when none):
// 3 refused (no data, no triangle model; with explain its message), 1 the
// ROOT (with explain its message), 2 the same part (one record, or one the
// direct child of the other), 0 accepted.
int boolean_part_check(const int32_t* rec, const int32_t* other, bool explain);

// Picks shell part (0 or 1) from the current node, or from the tree's
// selection when several items are selected.
void boolean_set_shell(int part);
// The label of shell part: its name, or "Please select".
std::string boolean_shell_label(int part);
// Whether both shells are set (a node or an operand list each).
bool boolean_parts_set();

// Restores every saved appearance and forgets the shells and both lists.
void boolean_forget_parts();

// What boolean_dialog_run did.
enum BooleanRunOutcome {
  kBooleanOutOfRange = 0,  // tolerance outside 0 to 10000: message, nothing run, window stays
  kBooleanRan = 1,         // a result is in the model
  kBooleanEmpty = 2,       // no result: message, parts forgotten, colours back
  kBooleanDeclined = 3,    // No to the orientation question: as Cancel
};
// OK's work: validates, asks, records the undo step, stores the settings,
// runs the operation and repairs; every way out but kBooleanOutOfRange
// forgets the parts with their colours restored.
int boolean_dialog_run(int radio, int remove, double tolerance);

// The multiple join of the tree's selected shells: a selected record that is
// no triangle model refuses with "Please select shell!", the first raw mesh
// asks the orientation question once (No ends), fewer than two shells warn;
// then the undo step "Boolean", the "Boolean multiple join" question (remove
// the parts, from and to STG_BOOL_REMOVE; Cancel ends), the union of the
// shells and its repair (gap filling on with -3 when they have no closed
// polygon). 1 when a result is in the model.
int boolean_multiple_join_run();
// The question it asks (the dialog by default; tests put in their own):
// remove in and out, 1 for OK.
int (*&boolean_multiple_question())(int* remove);
// Verifies and repairs a result in place: gap filling on with the tolerance
// -3 when the operands had no closed intersection polygon (closed 0), else
// off (-1: not counted); with closed counted the stitch tolerance is the
// result's size. The settings are put back afterwards. The repaired result,
// or null when the repair made none.
int32_t* boolean_repair_result(int32_t* result, int closed = -1);

// Whether the window is shown (until it is destroyed).
bool IsBooleanDialogOpen();

// "Connect models": the same kind of window for the model that gets the
// connector (part 1, the current node when it opens), the model that gets
// the hole (part 2) and the connector (the pin model); OK runs
// connect_models_with_pins with the hole scale.
constexpr int IDD_CONNECT_DIALOG = 10116;
constexpr int IDC_CONNECT_PART1 = 30740;
constexpr int IDC_CONNECT_PART2 = 30741;
constexpr int IDC_CONNECT_PIN = 30742;
constexpr int IDC_CONNECT_NAME1 = 30743;
constexpr int IDC_CONNECT_NAME2 = 30744;
constexpr int IDC_CONNECT_NAME3 = 30745;
// IDC_CONNECT_SCALE (the hole scale, shared with the connector placement
// window) is dialogs/placement_dialogs.h's.
constexpr int IDC_CONNECT_OK = 30737;
constexpr int IDC_CONNECT_CANCEL = 30738;
constexpr int IDC_CONNECT_HELP = 30739;

// Part 0 or 1 from the current node by the part check (single nodes; one
// part the other's record or direct child swaps them); the check's result.
int connect_pick_part(int part, bool explain);
// The connector from the current node: 3 refused (no data, no triangle
// model, or Yes to reselect when it is no pin), 4 Cancel to that question
// (the window ends), 0 accepted (a pin, or No).
int connect_pick_connector();
bool connect_parts_set();
std::string connect_part_label(int part);
void connect_forget_parts();
// OK's work: 1 when the connected models are in; 0 on No to the orientation
// question or an empty result (its message), the parts forgotten and their
// colours back either way.
int connect_dialog_run(float hole_scale);
bool IsConnectDialogOpen();
// The tree's selection changed: while no connector model is chosen, the new
// current node is tried as one.
void ConnectDialogTreeChanged();

// Fills boolean_dialog_hooks().
void install_boolean_dialog();
