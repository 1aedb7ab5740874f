// The curve editor's event entry: the host view forwards the mouse,
// character, key-up and paint events of its view window (and the tool
// window its characters) to curveedit_window_proc.
//
// What the editor needs of the windowing system (mouse capture, pointer
// warps, cursors, the keyboard state) goes through
// EditorInputHost, which the application fills at start-up; without it
// nothing happens and no key is held.
#pragma once

#include <cstdint>

#include "curveedit/editor_view.h"

enum class EditorEventKind : int32_t {
  Paint,
  KeyUp,
  Char,
  Move,
  LeftDown,
  LeftUp,
  LeftDouble,
  RightDown,
  RightUp,
  Other,
};

constexpr uint32_t kEditorCtrl = 1;
constexpr uint32_t kEditorShift = 2;
constexpr uint32_t kEditorAlt = 4;
// The Super (Windows) key: counts as Alt, which window managers often take.
constexpr uint32_t kEditorSuper = 8;

struct EditorEvent {
  EditorEventKind kind = EditorEventKind::Other;
  EditorWindow window = nullptr;
  // Client pixels, y downward.
  int32_t x = 0, y = 0;
  // 1 left, 2 right, 4 middle.
  uint32_t buttons = 0;
  uint32_t modifiers = 0;
  // The character (Char) or key code (KeyUp).
  int32_t code = 0;
};

// Interaction states; undo checkpoints store them, so they keep their numbers.
enum EditState : int32_t {
  kStateSelect = 0,
  kStateDragPoints = 1,
  kStateDrawPick = 4,
  kStateDrawPrepend = 5,
  kStateDrawAppend = 6,
  kStateHostNavigation = 8,
  kStateDragFixedPoint = 9,
  kStatePickReference = 10,
  kStateDragInserted = 11,
  kStateDragPrepended = 12,
  kStateDragAppended = 13,
};

inline bool point_drag_state(int s) {
  return s == kStateDragPoints || s == kStateDragInserted || s == kStateDragPrepended || s == kStateDragAppended;
}
// The left drags, which hold the mouse capture until their release.
inline bool left_drag_state(int s) { return point_drag_state(s) || s == kStateDragFixedPoint; }

// Cursors: the system arrow and cross, and the drag cursors.
constexpr int kCursorArrow = 0;
constexpr int kCursorCross = 1;
constexpr int kCursorMove = 5174;
constexpr int kCursorRotate = 5176;
constexpr int kCursorScale = 5177;
// The pick by click.
constexpr int kCursorPick = 5175;

struct EditorInputHost {
  void (*capture_mouse)(EditorWindow window);
  void (*release_mouse)(EditorWindow window);
  // Moves the pointer to a client pixel of the window.
  void (*warp_pointer)(EditorWindow window, int x, int y);
  void (*set_cursor)(int cursor);
  // kEditor* bits of the keys held now.
  uint32_t (*key_state)();
};

EditorInputHost& editor_input_host();
void editor_input_host_reset();

// The keys held: those of the event being handled, else the keyboard now.
// Super counts as Alt.
uint32_t editor_keys();

// While it lives, editor_keys answers the event's keys.
class EditorEventScope {
 public:
  explicit EditorEventScope(const EditorEvent& event);
  ~EditorEventScope();
  EditorEventScope(const EditorEventScope&) = delete;
  EditorEventScope& operator=(const EditorEventScope&) = delete;

 private:
  const EditorEvent* previous_;
};

// Handles one event: 2 hands it to the host's navigation, 0 and 1 mean taken.
int curveedit_window_proc(const EditorEvent& event);

// The state that lives for one interaction.
struct EditorInputState {
  int32_t saved_edit_state = 0;
  int32_t right_finish_latch = 0;
  // The inverse of the drag's transform so far.
  CeMatrix drag_matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  // Counts for the bench: drag steps, steps that snapped onto a curve, steps
  // with an alignment.
  long long drag_steps = 0;
  long long curve_snaps = 0;
  long long aligned = 0;
  // Ctrl+Q's selection stepping runs until Ctrl is released.
  int32_t stepping = 0;
};

// The key code of Ctrl in key-up events.
constexpr int32_t kKeyControl = 17;
EditorInputState& editor_input_state();
