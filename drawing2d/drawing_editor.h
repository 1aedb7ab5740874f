// The 2D drawing editor window: a top-level window with one GL canvas that
// shows the sheet of the drawing table, its start and end, the drawing of
// the sheet, the pan and zoom tools' mouse steps, the wheel, the cursor and
// the information bar's texts; and the document's commands that open a
// drawing file in it or generate a drawing of the current model for it.
#pragma once

#include <cstdint>
#include <string>

#include "drawing2d/sheet/editor_view.h"

class wxEvtHandler;
class wxWindow;

// Tool states of the editor: 0 selection, 1 open, 7 to 10 the pan and zoom
// tools, the others drawing_commands.h's; 0 to 24 in all.
constexpr int kToolSelect = 0;
constexpr int kToolOpen = 1;
constexpr int kToolContinuousPan = 7;
constexpr int kToolDrawlinePan = 8;
constexpr int kToolContinuousZoom = 9;
constexpr int kToolRubberBand = 10;
constexpr int kToolStates = 25;

constexpr int32_t kMsgDrawingReady = 41363;
constexpr int32_t kMsgDrawingCancelled = 41364;
constexpr int32_t kMsgNoSaveQuit = 41365;
constexpr int32_t kMsgNoSaveOpen = 41366;

struct DrawingEditorState {
  int opened_from_file = 0;  // 1 when the editor starts to open a file
  int tool_state = kToolSelect;
  int editor_active = 0;     // 1 from start_editor to end_editor
  int cursor_index = 4;      // into the view's cursor table
  int measure_step = 1;
  int drawing_modified = 0;  // unsaved changes; kept over editor starts
  bool dragging = false;     // a pan or zoom tool's drag runs
  bool view_dragging = false;  // a view-moving tool's drag runs
  int section_commit_busy = 0;  // the section view is being made
  int drag_start_x = 0, drag_start_y = 0;
  int drag_last_x = 0, drag_last_y = 0;
};

DrawingEditorState& drawing_editor();

// The texts of the information bar's fields.
struct DrawingBarTexts {
  std::string mode, selected_view, extents, tool, prompt;
};
const DrawingBarTexts& drawing_bar_texts();

// Creates and shows the window (placed as the settings say) when it does not
// exist, else shows it; "Ready.".
void start_editor();
// Destroys the window, releases the generation's separation run and enables
// the main window's input again.
void end_editor();
// The quit step: with unsaved changes asks whether to quit (default No);
// then end_editor. Whether the editor ended.
bool quit_editor();
// Draws the sheet now, refreshes the information bar and redraws the 3D
// views. 0 without a window.
int redraw_drawing_editor();
// The window, or null.
wxWindow* drawing_editor_window();
// Draws the sheet and refreshes the information bar, without the 3D views
// (the steps inside a tool). Nothing without a window.
void render_drawing_sheet();
// cursor_index = index, shown at once.
void show_editor_cursor(int index);

void show_prompt(int32_t id);
void show_prompt_text(const std::string& text);
void update_status_fields();
void update_tool_field();

// For the drawing code: client pixel (y down) to sheet, sheet to pixels from
// the lower left (y up). 0 and nothing without a window.
int window_to_sheet(int px, int py, double* x, double* y);
int sheet_to_window_pixels(double x, double y, double* px, double* py);
// The GL projection over the client's pixels, over the shown sheet, or so
// that coordinates in `b` land where `a` lies on the sheet. Nothing without
// a window.
void use_pixel_projection();
void use_sheet_projection();
void use_view_projection(const SheetRect& a, const SheetRect& b);

// The open step: asks before unsaved changes go, a file dialog, the file
// read (the changes forgotten only when it read); the tool back to the
// selection.
void open_drawing_command();

// The editor's window, screen, progress window and language texts as the
// drawing sheet's hooks (drawing2d/sheet/sheet_hooks.h).
void install_sheet_hooks();
// Binds the document's 2D drawing commands that reach the editor (Generate,
// Open, 2D Settings...); installs the sheet's hooks.
void install_drawing2d_commands(wxEvtHandler* handler);
