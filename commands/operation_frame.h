// The frame every document operation command runs in: the update rules of
// the commands' menu items, the show-before-operation flags and settings
// sheets, the target pick and the selection level before a command, the
// group-level suggestion, and the document services the commands call.
//
// The document's own operations (tree rebuild, node refresh, modified flag,
// error locator, orientation check) reach the commands through
// document_services(); the document installs them, tests install doubles.
// Entries left null do what a document without windows would: nothing, and
// the checks answer "go on".
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct ModelNode;

// ---- Update rules ----------------------------------------------------------------

enum class UpdateRule {
  kCommon,                     // a model is loaded and no operation runs
  kCommonSingle,               // and at most one tree item is selected
  kCommonNotRecording,         // and no macro is being recorded
  kCommonSingleNotRecording,   // both
  kIdle,                       // no operation runs (no model needed)
  kAlways,
  kNone,                       // the handler does nothing: stays enabled
};

// Whether the rule enables its command now.
bool update_rule_enabled(UpdateRule rule);

// ---- Frame state --------------------------------------------------------------------

constexpr int kSheetKinds = 12;
constexpr int kSheetPages = 11;

struct OperationFrameState {
  int report_flag = 1;         // 0 while a verification runs for another command
  int settings_accepted = 0;   // the last settings sheet closed with OK
  int verification_completed = 0;  // set once, never cleared
  int self_intersection_mode = 0;  // 1 while Remove Self-intersections runs
  int latest_sheet = 0;
  int latest_page = 0;
  // The page a sheet shows alone while an operation opens it, else -1.
  int in_command_page = -1;
  std::array<int, kSheetKinds + 1> sheet_page{};  // page each sheet kind opens at
  // [kind][page], kinds 1 to 12: whether the page shows before its operation.
  std::array<std::array<int, kSheetPages>, kSheetKinds + 1> show_before{};
  // The error counters a verification or repair fills.
  std::array<int32_t, 11> counters{};
  // Remove Self-intersections' own switches of the repair page (not stored).
  int repair_delete[6] = {0, 0, 0, 0, 0, 0};
  int leave_flat_open_shells = 0;
  // The pick's flags: set by the view (right button: accepted; Escape:
  // cancelled) while active.
  int pick_active = 0;
  int pick_accepted = 0;
  int pick_cancelled = 0;
};
OperationFrameState& operation_frame();
// Start state: every show-before flag 1, report flag 1, the rest 0.
void operation_frame_reset();

// ---- Document services ----------------------------------------------------------------

struct DocumentServices {
  // CShellDoc::RebuildModelTree: the tree rebuilt from the model buffer and
  // the result's node selected.
  void (*rebuild_model_tree)(int clear, int fit, int32_t* result, int how, int select) = nullptr;
  void (*refresh_node_and_fit)(ModelNode* node, int hide_others) = nullptr;
  void (*set_modified_flag)(int modified) = nullptr;
  void (*reset_error_locator)() = nullptr;
  void (*update_error_locator)() = nullptr;
  // Every top-level model selected.
  void (*multiselect_all_groups)() = nullptr;
  // 1 to go on (null: 1).
  int (*check_orientation)(int ask, int gaps, int command) = nullptr;
  int (*check_selection_has_data)(int text_id) = nullptr;
  void (*show_model_tree_and_tools)() = nullptr;
  // The node selected in the model tree and made current (null: the
  // selection becomes the node alone and the node current).
  void (*select_node)(ModelNode* node) = nullptr;
  void (*redraw_all_views)(const char* reason) = nullptr;
  // The settings sheet of the kind run modally: 1 OK, 0 Cancel (null: a
  // sheet without pages, OK).
  int (*run_settings_sheet)(int kind) = nullptr;
  void (*reset_background_colour)() = nullptr;
  // The pick's message loop: returns when a pick flag is set (null: no
  // loop, the flags as they stand decide).
  void (*run_pick_loop)() = nullptr;
  // The model-information text of a record (kind 3 Verify, 4 Repair).
  std::string (*model_status_text)(int32_t* rec, int kind) = nullptr;
  // The modeless text window.
  void (*show_text_message)(const std::string& text) = nullptr;
};
DocumentServices& document_services();
void document_services_reset();

// Calls of the entries that have no answer; each does nothing while its entry
// is null.
void doc_set_modified(int modified);
void doc_reset_error_locator();
void doc_update_error_locator();
// CShellDoc::ChangesToModelTree: the tree rebuilt with the changed or new
// entity's node selected (without a document: the selection's top level),
// that node refreshed and fitted, the views redrawn.
void doc_changes_to_model_tree(int32_t* result);
// The scene's drawing held (1) or let go (0) through the repair drivers' hook.
void doc_draw_hold(int hold);

// The interactive scale begun where a placing command leaves its objects:
// the scale state with its prompt and the Transform interaction state; it
// ends through the transform mode's end.
void start_interactive_scale();

// ---- Questions and messages of the commands --------------------------------------------

// Whether information boxes are left out: a macro being played with its
// dialogs hidden.
bool macro_hides_dialogs();
// OK box with the text of the id (left out while a macro hides dialogs).
void command_message(int text_id);
void command_message_text(const std::string& text);
// Warning "<operation> is not available." for a command whose core is
// missing (left out while a macro hides dialogs).
void command_not_available(const char* operation);
// A question that is a plain box in the full-product edition, else a box
// the user may hide under the setting (a hidden box answers yes). OK/Cancel
// or Yes/No: 1 for OK or Yes.
int command_question(int text_id, int setting_id, bool yes_no);

// ---- Frame steps -------------------------------------------------------------------------

// Before an operation: while the large-model mode is on, asks 40463; 1 to
// go on (the mode is left), 0 to end the command.
int large_model_question();
// The translated text of a string id ("" for none).
std::string frame_text(int id);
// The text with its conversions `conversion` replaced by the values in turn
// (those beyond the values left) and each "%%" by "%": a language text is
// never used as a printf format.
std::string with_values(const std::string& text, std::string_view conversion,
                        std::initializer_list<std::string> values);

// Shows the operation's settings page when its flags ask for it; 1 to go
// on, 0 when the user cancelled.
int ShowOperationSettings(int sheet, int page);
// The page of an operation with a page on the Faceted sheet too: sheet 8 in
// editions 4 and 5, else the other sheet.
int ShowOperationSettingsFor(int faceted_page, int sheet, int page);
// A settings sheet command: runs the sheet of the kind on the live display
// values; Cancel restores them, resets the background colour and redraws
// with the reason. Sets the settings-accepted flag; answers it.
int RunSettingsSheetCommand(int kind, const char* cancel_reason);

// Makes sure the command works on a model group: 1 to go on, 0 to stop.
int SuggestGroupLevel(int text_id, int ask);
// The label of the group at 1-based position: "3. name" ("NONAME" without a
// name), cut to 255 bytes at a character boundary.
std::string group_label(int position, const char* name);

// ---- Target pick ----------------------------------------------------------------------------

enum CommandLevels : int {
  kCommandLevelRoot = 1,
  kCommandLevelShell = 2,
  kCommandLevelSurface = 4,
  kCommandLevelGap = 8,
};
// The levels the command's pick offers and the level it sets (0: none).
int command_pick_levels(int command);
int command_selection_levels(int command);

int CommandNeedsTarget(int command);
int SelectCommandTarget(int command);
int PickCommandTarget(int levels);
int SetCommandSelectionLevel(int command);
int SetSelectionLevelFor(int levels);
// The check the frame runs before routing a command: the pick when the
// command needs one, then the selection level. 1 to route, 0 to drop.
int command_target_check(int command);

// ---- Helpers of the handlers ------------------------------------------------------------------

// The current node's record, or null.
int32_t* current_record();
// Sets n counters to 0.
void ClearCounters(int32_t* counters, int n);
