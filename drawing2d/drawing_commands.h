// The 2D drawing editor's commands (open, save, print, settings, grid, quit,
// navigation, the starts of the mouse tools, header texts, views and
// measures) and the mouse tools' steps. A bar button runs its command in any
// tool state; a typed character only in the selection state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "drawing2d/drawing_dialogs.h"

// Button ids of the editor's bars, one per command.
constexpr int32_t IDC_2DD_OPEN_BTN = 32205;
constexpr int32_t IDC_2DD_SAVE_BTN = 32207;
constexpr int32_t IDC_2DD_PRINT_BTN = 32208;
constexpr int32_t IDC_2DD_MOVEVIEW_HOR_BTN = 32209;
constexpr int32_t IDC_2DD_MOVEVIEW_VER_BTN = 32210;
constexpr int32_t IDC_2DD_SETTINGS_BTN = 32211;
constexpr int32_t IDC_2DD_GRIDONOFF_BTN = 32212;
constexpr int32_t IDC_2DD_QUIT_BTN = 32213;
constexpr int32_t IDC_2DD_FITOBJ_BTN = 32214;
constexpr int32_t IDC_2DD_FITALL_BTN = 32215;
constexpr int32_t IDC_2DD_CONTPAN_BTN = 32216;
constexpr int32_t IDC_2DD_DRAWLPAN_BTN = 32217;
constexpr int32_t IDC_2DD_CONTZOOM_BTN = 32218;
constexpr int32_t IDC_2DD_RUBBERBZOOM_BTN = 32219;
constexpr int32_t IDC_2DD_ZOOMIN_BTN = 32220;
constexpr int32_t IDC_2DD_ZOOMOUT_BTN = 32221;
constexpr int32_t IDC_2DD_BBOX_EXTENTS = 32151;
constexpr int32_t IDC_2DD_SECTION = 32188;
constexpr int32_t IDC_2DD_HOR_DIST = 32156;
constexpr int32_t IDC_2DD_VERT_DIST = 32157;
constexpr int32_t IDC_2DD_MARK_HOLE = 32182;
constexpr int32_t IDC_2DD_POINT_DIST = 32155;
constexpr int32_t IDC_2DD_HOLE_RADIUS = 32184;
constexpr int32_t IDC_2DD_LINE_ANGLE = 32158;
constexpr int32_t IDC_2DD_ROUND_RADIUS = 32160;
constexpr int32_t IDC_2DD_BALLOON = 32186;
constexpr int32_t IDC_2DD_HEADER_INFO = 32166;
constexpr int32_t IDC_2DD_ANNOTATION = 32153;
constexpr int32_t IDC_2DD_INSERT_VIEW = 32177;
constexpr int32_t IDC_2DD_EDIT_MEASURE = 32174;
constexpr int32_t IDC_2DD_DELETE_VIEW = 32171;
constexpr int32_t IDC_2DD_DELETE = 32168;

// The command of a typed character (case-sensitive), or 0.
int32_t drawing_key_command(int character);
// A typed character: its command, only while the tool state is 0. Whether a
// command ran.
bool drawing_key(int character);
// A bar button's command, in any tool state. Nothing for an unknown id.
void run_drawing_command(int32_t id);

// The mouse steps of the tools 0, 4, 5 and 11 to 22, client pixels (y down).
void drawing_tool_left_press(int x, int y);
void drawing_tool_left_release(int x, int y);
void drawing_tool_move(int x, int y);
void drawing_tool_right_press(int x, int y);

// The view fitted to the current view's sheet rectangle; nothing for an
// empty table.
void fit_current_view();

// What the commands ask the user, replaceable by tests (empty: the real
// dialogs). choose_file answers the chosen path or none for Cancel; print
// prints the drawing and answers 1 printed, 0 cancelled, -1 failed (with the
// reason in the text); the dialogs answer true on OK.
struct DrawingCommandHooks {
  std::function<std::optional<std::string>(bool save)> choose_file;
  std::function<int(std::string* error)> print;
  std::function<bool(DrawingSettingsFields& fields)> settings;
  std::function<bool(std::array<std::string, 25>& cells)> header;
  std::function<bool(int& direction)> view_type;
  // Greys the section and insert-view buttons after a file was read.
  std::function<void()> disable_model_buttons;
};
DrawingCommandHooks& drawing_command_hooks();

// The settings command (also the document's "2D Settings..."), with or
// without the editor's window.
void drawing_settings_command();
void save_drawing_command();
void print_drawing_command();
