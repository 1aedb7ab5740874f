// The operation mode after opening and from the tools window's mode buttons:
// the groups never verified are verified, the result reported, the fix-model
// mode and Auto Repair offered, the error display prepared, then the mode's
// tool set shown. Also the "show all errors" display switch of the view.
#pragma once

#include <cstdint>
#include <string>

// What the mode switch needs of the layers above; null entries are skipped
// (a null verify verifies nothing, a null tool set shows the frame's model
// tree and tools window for mode 1 and nothing else).
struct OperationModeHooks {
  // Verify of the selection without its page (the document's DoVerify(0, 1)).
  void (*verify_selection)() = nullptr;
  // The tool set of mode 1 fix model, 2 paint and texture, 3 print preparation.
  void (*show_tool_set)(int mode) = nullptr;
  // The instructions window.
  void (*show_instructions)() = nullptr;
  // The repair tool's once-per-model question.
  void (*ask_repair_question)() = nullptr;
  // The repair tool's own asked flag.
  int (*repair_question_asked)() = nullptr;
  // Rebuilds every display list after a display switch changed.
  void (*rebuild_display_lists)() = nullptr;
  // While the error locator is active: its list refreshed, its status shown.
  void (*refresh_error_locator)() = nullptr;
  // The model tree rebuilt after a run; the result's node selected.
  void (*rebuild_model_tree)(int32_t* result) = nullptr;
};
OperationModeHooks& operation_mode_hooks();
void operation_mode_hooks_reset();

// Set once the repair tool's once-per-model question was asked; New, Open
// and Close clear it.
extern int g_repair_question_asked;

// Switches to mode (1 fix model, 2 paint and texture, 3 print preparation);
// from_button 1 from a tools-window mode button, 0 after opening a file.
// 1 done; 0 when a verify or repair run was stopped or failed.
int SetOperationTabs(int mode, int from_button);
// The text report after opening, with tips.
void ShowInputReport(int auto_repair_ran, int new_shells);
// Its text.
std::string input_report_text(int auto_repair_ran, int new_shells);

// Switches every triangle-error display on and stores the switches (the
// undercuts off and unstored in the full-product edition), rebuilds the
// display lists and redraws all views.
void InitDisplayTrAllErrors();
// Whether every error kind that InitDisplayTrAllErrors switches is shown.
bool all_error_kinds_displayed();
