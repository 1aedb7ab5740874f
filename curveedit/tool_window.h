// The curve editor's floating tool window, apart from its widgets: the
// button table, which buttons are enabled and how they look for the editor
// state now (refresh_tool_buttons), what each button does, the two picks by
// click, and the six number fields (X, Y, Z, A, L, W) with their apply
// handlers (tool_fields.cpp).
//
// The look is one program-wide record; the window in the application
// (CE_DB_Tools, tool_dialog.h) shows it and reports presses and typed texts
// back through the functions here. Without that window (tests, the bench)
// the look is kept all the same.
//
// A pick by click is the editor state pick_reference with a continuation:
// the next left press in a view completes it with what lies under the
// press, a press outside every view, Escape or a right press with -1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "curveedit/editor_state.h"

struct ToolButtonRow {
  int id;
  // Status text, a line break, the tooltip; null for none.
  const char* text;
};
constexpr int kToolButtonCount = 26;
extern const std::array<ToolButtonRow, kToolButtonCount> kToolButtons;
// The row of a button id; -1 for none.
int tool_button_row(int id);

// The six fields, in the order of field_text; the control ids.
enum ToolField : int { kFieldA, kFieldL, kFieldZ, kFieldY, kFieldX, kFieldW, kFieldCount };
constexpr std::array<int, kFieldCount> kFieldIds = {5224, 5225, 5226, 5227, 5228, 5229};
// The field of a control id; -1 for none.
int tool_field_of(int id);

struct ToolButtonLook {
  bool enabled = true;
  // The disabled picture (5022: the select-mode picture).
  bool disabled_look = false;
  bool shown = true;
};

struct ToolWindowLook {
  std::array<ToolButtonLook, kToolButtonCount> buttons{};
  std::array<std::string, kFieldCount> field_text{};
  std::array<bool, kFieldCount> field_enabled{true, true, true, true, true, true};
  // Text ids of the fields' tooltips, status texts and help.
  std::array<int, kFieldCount> field_text_id = kFieldIds;
  std::string label_a = "A", label_l = "L";
};

// The state the window keeps beside the look.
struct ToolWindowState {
  ToolWindowLook look;
  // Screen pixels where the window was last destroyed (left 9999 at first).
  int32_t rect_left = 9999, rect_top = 0, rect_right = 0, rect_bottom = 0;
  int32_t hide_tools_at_first_toggle = -1;
  int32_t pick_view = 0;
  // The field whose text changed since it was last applied (its control id).
  int32_t edited_field = 0;
  // The drag transform under way (written by the drag steps).
  std::array<float, 3> drag_move{};
  float drag_angle_or_scale = 0.0f;
  float drag_vertical_scale = 0.0f;
  // The pick under way.
  std::function<void(int)> pick_done;
  int32_t pick_kind = 0;
};
ToolWindowState& tool_window_state();

// The window in the application; null entries do nothing. create answers
// the window (null when it could not be made).
struct ToolWindowHost {
  CE_DB_Tools* (*create)() = nullptr;
  void (*destroy)() = nullptr;
  bool (*exists)() = nullptr;
  // The look changed: the widgets follow it.
  void (*update)() = nullptr;
  // Hides the window, then shows it again (laid out anew) when shown.
  void (*show)(bool shown) = nullptr;
  void (*enable)(bool enabled) = nullptr;
  // A Yes/No question owned by the window; true for Yes.
  bool (*ask)(const char* text) = nullptr;
};
ToolWindowHost& tool_window_host();
void tool_window_host_reset();
bool tool_window_exists();
// Disables the window while a modal window of the editor runs.
void enable_tool_window(bool enabled);

// Where a window of w x h opens: left of the views' right edge R and below
// their top T unless it was last further left and lower (the saved
// rectangle), then kept on the desktop (left, top, right, bottom). Writes
// the saved rectangle's left and top.
void place_tool_window(int views_right, int views_top, int w, int h, int desktop_left, int desktop_top,
                       int desktop_right, int desktop_bottom);
// The pointer moved over the window: the band and the guides go.
void tool_window_mouse_over();

// Creates the window (curveedit_open) and shows it unless HideTools is set.
CE_DB_Tools* create_tool_window();

// A button's command, as a press of it or its key.
void press_tool_button(int id);

// The picks: the continuation gets a curve index, or a position in the
// selection, or -1.
void pick_curve_by_click(std::function<void(int)> done);
void pick_selected_point_by_click(std::function<void(int)> done);
// The view of that window with the pixel inside its rectangle; -1 for none.
int view_at_window_pixel(EditorWindow window, int x, int y);
// The left press that completes the pick under way (any window, its pixel);
// 1 when a pick was under way.
int complete_pick(EditorWindow window, int x, int y);
// Ends the pick under way with -1 (Escape, a right press).
int cancel_pick();

// ---- Fields (tool_fields.cpp) ------------------------------------------------

// Applies the typed text of the field (its loss of focus).
void apply_tool_field(ToolField field);
// The W up-down control's step d (-1 for the up arrow, which raises).
void step_tool_weight(int d);
// Enter: applies the focused field; the field that then takes the focus.
ToolField enter_in_tool_field(ToolField focused);
// A field's status text (before the line break) and tooltip (after it).
std::string tool_text(int id, bool tooltip);
