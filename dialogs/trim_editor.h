// The trim-curve editor's commands and mouse modes: about forty commands
// reached by the bars' buttons, by typed characters (in mode 0 only) and by
// the mouse, each acting at once through the trim-curve editing core
// (view/trimcrved.h) or entering a mode (0 select .. 17 three-point arc) in
// which the buttons pick points, drag them or move the view
// (dialogs/trim_editor_view.h). Every change of the curve is preceded by
// one undo step of the core. The windows are reached through a
// TrimEditorSink, so the behaviour runs without them in tests. UI thread
// only; one edit at a time.
#pragma once

#include <string>

// Commands, in the order of the bars' tables.
enum TrimEditorCommand : int {
  kTceOpenCurve, kTceCloseCurve, kTceSetFirstPoint, kTceDoublePoints, kTceProjectPoints,
  kTceTwistPoints, kTceToggleKnots, kTceToggleFixpoint, kTceSetFixpoint, kTceToggleGrid,
  kTceSettings, kTceFitObject, kTceFitAll, kTceContinuousPan, kTceDrawlinePan,
  kTceContinuousZoom, kTceRubberbandZoom, kTceZoomIn, kTceZoomOut, kTceUndo, kTceExitAndSave,
  kTceExitAndDiscard, kTceNextPoint, kTcePrevPoint, kTceSelectPoint, kTceSelectMultiple,
  kTceInsertPoint, kTceDeletePoints, kTceMovePoints, kTceMoveAlongAxis, kTceMirrorPoints,
  kTceLevelPoints, kTceProjectMovePoints, kTceMovePolar, kTcePointCoordinates, kTceMoveToGrid,
  kTceDuplicatePoint, kTceAddMidpoints, kTceTwoPointArc, kTceThreePointArc, kTceCommandCount
};

struct TrimEditorCommandInfo {
  int command;
  int button;         // the bar button's id
  char key;           // typed character, 0 none
  const char* name;   // the tool tip
  const char* status; // the main status bar's text while the tip shows
};
const TrimEditorCommandInfo& trim_editor_command_info(int command);
// The command of a bar button, or -1.
int trim_editor_command_of_button(int button);

// Cursors of the view's cursor table.
constexpr int kTceCursorCross = 0, kTceCursorMagnifier = 1, kTceCursorMove = 2, kTceCursorArrow = 4;

// Mouse events of the editor's canvas.
enum TrimEditorMouse : int {
  kTceLeftDown, kTceLeftUp, kTceMiddleDown, kTceMiddleUp, kTceRightDown, kTceMove
};

// The settings dialog's values.
struct TceSettings {
  int show_knots = 1, show_fixpoint = 1, show_grid = 1;
  float grid_step = 0.1f;
};

// What the editor asks of its windows; the defaults do nothing.
class TrimEditorSink {
 public:
  virtual ~TrimEditorSink() = default;
  // Draws the editor now (coalesced by the window); with curve_changed the
  // 3D views are redrawn once too.
  virtual void Redraw(bool /*curve_changed*/) {}
  virtual void SetCursor(int /*index*/) {}
  // The drawline pan's line (kind 1) or the rubber band (kind 2) from a to
  // b over the kept frame; kind 0 takes it away.
  virtual void Feedback(int /*kind*/, int /*ax*/, int /*ay*/, int /*bx*/, int /*by*/) {}
  // The status bar's fields changed.
  virtual void StatusChanged() {}
  // Runs the point-coordinates dialog: true on OK with the values.
  virtual bool NumericDialog(bool /*several*/, float* /*u*/, float* /*v*/) { return false; }
  virtual bool SettingsDialog(TceSettings* /*s*/) { return false; }
  // The document of the active view marked modified.
  virtual void MarkDocumentModified() {}
  // The editor ended: windows closed, input enabled, the 3D views redrawn.
  virtual void Ended() {}
};
void trim_editor_set_sink(TrimEditorSink* sink);

// The status bar's six texts.
struct TrimEditorTexts {
  std::string curve, fixpoint, selected, cursor, prompt, mode;
};

struct TrimEditorState {
  int open = 0;
  int mode = 0;
  int cursor = kTceCursorArrow;
  int press_x = 0, press_y = 0, last_x = 0, last_y = 0;
  // Ten drags and the axis move's axis-not-chosen flag.
  int drag_active[11] = {};
  int project_step = 1, arc2_step = 1, arc3_step = 1;
  TrimEditorTexts texts;
};
const TrimEditorState& trim_editor_state();

// Starts an edit on the current node (the window opens even when the core
// finds no curve): mode 0, the display settings into the core, the view
// fitted to everything. The client size in pixels.
void trim_editor_begin(int width, int height, const TceSettings& settings);
// The core's display settings, for the settings store.
TceSettings trim_editor_settings();
// Ends the edit without writing it back; the sink's Ended follows.
void trim_editor_end();
int trim_editor_is_open();

void trim_editor_command(int command);
// A typed character: its command in mode 0, else nothing.
void trim_editor_char(int ch);
void trim_editor_mouse(int event, int x, int y);
// A drag's mouse capture lost: as a right press.
void trim_editor_capture_lost();
// The client size changed (0 when minimised: nothing changes).
void trim_editor_resize(int width, int height);

// Fills the curve, fix-point and selected-point fields from the core.
void trim_editor_update_status();
// Texts of string ids in the editor's language.
std::string tce_text(int id);

// Fit commands' views, for the window's start.
void trim_editor_fit_all();
void trim_editor_fit_object();

// Entries for the core's drawing: 0 while no edit is open.
int trimcrved_get_mode();
int trimcrved_get_project_step();
int trimcrved_get_arc2_step();
int trimcrved_get_arc3_step();
int trimcrved_pixel_to_uv(int x, int y, float uv[2]);
int trimcrved_uv_to_pixel(double u, double v, double* x, double* y);
// How many picks the mode shows at its step.
int trim_editor_shown_picks();
