// Mouse interaction of the 3D view: the values the view's button, wheel and
// key handling share, and the window services it asks of its canvas.
#pragma once

#include <vector>

// Window messages of the mouse, the codes ButtonEvent takes.
enum : int {
  MSG_MOUSEMOVE = 512,
  MSG_LBUTTONDOWN = 513,
  MSG_LBUTTONUP = 514,
  MSG_LBUTTONDBLCLK = 515,
  MSG_RBUTTONDOWN = 516,
  MSG_RBUTTONUP = 517,
  MSG_RBUTTONDBLCLK = 518,
  MSG_MBUTTONDOWN = 519,
  MSG_MBUTTONUP = 520,
  MSG_MBUTTONDBLCLK = 521,
};
inline bool is_press(int m) { return m == MSG_LBUTTONDOWN || m == MSG_RBUTTONDOWN || m == MSG_MBUTTONDOWN; }
inline bool is_release(int m) { return m == MSG_LBUTTONUP || m == MSG_RBUTTONUP || m == MSG_MBUTTONUP; }
// Key flag of a mouse event with Alt held (beside MK_SHIFT_FLAG and
// MK_CONTROL_FLAG).
constexpr int MK_ALT_FLAG = 0x1000;

// Cursor flags.
enum : int {
  CURSOR_VIEW_BUTTON = 1,  // a viewing button or arrow-key navigation held
  CURSOR_RUBBER = 2,       // a rubber drag runs
  CURSOR_SHIFT = 4,        // Shift pressed in the view
  CURSOR_CTRL = 8,         // Ctrl pressed in the view
  CURSOR_TRANSFORM = 0x40,
};

struct ViewPoint {
  int x = 0, y = 0;
  bool operator==(const ViewPoint&) const = default;
};

// The interaction values of the view (one UI thread).
struct ViewInteraction {
  ViewPoint press_point;  // window point of the last press
  ViewPoint last_point;   // last point a drag step consumed
  int select_drag_started = 0;
  int rotate_about_point = 0;
  int rotate_point_armed = 0;
  int cursor_flags = 0;
  int last_cursor_flags = 0;
  int waiting_for_view_click = 0;
  int view_click_escape = 0;
  int view_click_right = 0;
  int scene_mark_filter = 1;
  int last_view_mode = 1;
  int fixpoint_picking = 0;
  int curve_tool_interaction = 0;
  // A rubber-band selection runs (Select state, capture held).
  int rubber_select = 0;
  // A right release in Select asked for the context menu.
  int menu_wanted = 0;
  // A pick mode of the transforms holds the view's clicks.
  int pick_capture = 0;
  // The last point handed to the curve editor as a move.
  ViewPoint curve_editor_last_point{-1, -1};
};

ViewInteraction& view_interaction();
void view_interaction_reset();

// Cursor indices beside the 25 of the view's table: hidden, the wait cursor.
constexpr int kCursorHidden = -1;
constexpr int kCursorWait = -2;

// What the view's interaction asks of its window; the canvas serves it,
// tests put a fake in its place.
class ViewWindowPort {
 public:
  virtual ~ViewWindowPort() = default;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual bool HasCapture() const = 0;
  // Shows the cursor of the index (or kCursorHidden, kCursorWait).
  virtual void ShowCursor(int index) = 0;
  virtual void WarpPointer(int x, int y) = 0;
  // The mouse position in window points.
  virtual ViewPoint PointerPosition() const = 0;
};

// A line dragged with the left button in the active view (mode 1): runs the
// window messages in the rubber-band state until the button comes up, then
// gives the window points of the press and the release and answers 1. 0 for
// another mode, without a view, or when a key or the right button ended it.
int view_drag_line(int* x1, int* y1, int* x2, int* y2, int mode);
// A rubber band dragged in the active view: a line (mode 1), a circle about
// the press (2), an axis-parallel square about the press whose half side is
// the drag's length (3), or an arc (4) about the pointer from the start to
// the end of the chord given in the four values, at the end's distance. The
// press and release in the active pane's view-plane coordinates (window
// pixels, y down). 4 when cancelled (a key, the right button outside arc
// mode, no view); else 1, and in arc mode 0, or 1 when the arc was dragged
// with the right button and runs clockwise on the screen.
int view_rubber_band_drag(float* x1, float* y1, float* x2, float* y2, int mode);
// The shape's outline as x, y pairs of a polyline (arc: `opposite` turns it
// the other way round).
std::vector<float> rubber_shape_points(int mode, float x1, float y1, float x2, float y2, const float chord[4],
                                       bool opposite);
// A key ends the rubber band: the shape erased, nothing taken.
void rubber_band_key_up();
