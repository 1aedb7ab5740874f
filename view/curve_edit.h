// Curve editing in the 3D view: the view lends its window to the curve
// editor. A command pushes the Curve edit state (whose enter hook opens the
// editor), calls start_edit_curve to hand the editor the curves to show and
// edit, and ends with finish_edit_curve, which takes the edited curves back
// into the model (or a selection, a triangle region, a point list) and pops
// the state; its leave hook closes the editor and frees the entries.
//
// The editor lives above the view: the view reaches it only through
// curve_editor_hooks(), which the editor fills at start-up (null entries:
// no editor, nothing opens). What the edit needs of the shell (settings,
// status texts, the tools window, undo steps, new curve objects) goes through
// curve_edit_services().
//
// Entries name model records by word offsets into model_buffer, so a move of
// the buffer needs nothing; a rewrite of one record shifts the offsets of the
// entries behind it (curve_edit_shift_behind).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/scene.h"

// A point handed to the editor: window pixels, y downward; either may be
// negative (a drag beyond the window's left or top edge).
struct CurveEditorPoint {
  int32_t x = 0, y = 0;
  bool operator==(const CurveEditorPoint&) const = default;
};

// Window messages the view hands to the editor (mouse messages are the
// view's MSG_* numbers).
enum : int { CE_MSG_KEYDOWN = 256, CE_MSG_KEYUP = 257, CE_MSG_CHAR = 258, CE_MSG_PAINT = 15 };

// One message for the editor's window procedure.
struct CurveEditorMessage {
  const void* window = nullptr;  // the view's window
  int message = 0;
  // Mouse messages: MK_* key flags of the view; keys: the key code or
  // character.
  int flags = 0;
  int code = 0;
  CurveEditorPoint point;
};

// The editor's entries, by its own names. Window handles are the views'
// windows (CShellView::window()).
struct CurveEditorHooks {
  // Opens the editor on 1 or 4 views; non-zero when it opened.
  int (*curveedit_open)(int views, const void* const* windows, float red, float green, float blue,
                        float grid_step, int snap, int grid_shown) = nullptr;
  int (*curveedit_add_curve)(int key, int point_count, int kind, float red, float green, float blue,
                             uint32_t flags, int closed, const float* points) = nullptr;
  // The point count (0 for an unknown key); fills what is given.
  int (*curveedit_get_curve)(int key, int* count, float* red, float* green, float* blue, int* closed,
                             float* points) = nullptr;
  int (*curveedit_get_curve_info)(int key, int parameter, int32_t* value) = nullptr;
  int (*curveedit_change_curve)(int key, int parameter, const int32_t* value) = nullptr;
  int (*curveedit_set_edit_param)(int parameter, const int32_t* value) = nullptr;
  int (*curveedit_get_edit_param)(int parameter, int32_t* value) = nullptr;
  // The editor's undo point, then its Offset command on the active curves.
  int (*curveedit_offset_command)() = nullptr;
  // 0 when the editor refuses to close.
  int (*curveedit_close)() = nullptr;
  // 2 when the editor does not use the message.
  int (*curveedit_window_proc)(const CurveEditorMessage& message) = nullptr;
  // The preference getters and setters by name and the status-text output.
  void (*curveedit_register_callbacks)(int (*get_int)(const char*), void (*set_int)(const char*, int),
                                       float (*get_float)(const char*),
                                       int (*set_float)(const char*, float),
                                       int (*status)(const char*)) = nullptr;
  int (*curveedit_status_text)(const char* text) = nullptr;
  // Called by the editor when the user ends the edit (argument 1).
  void (*curveedit_set_callback)(int (*done)(int)) = nullptr;
  // The kind of a new curve in editions 4 and 5 (null: 2).
  int (*curveedit_new_curve_type)() = nullptr;
};
CurveEditorHooks& curve_editor_hooks();
void curve_editor_hooks_reset();

// What the edit asks of the shell; null entries do nothing or answer 0.
struct CurveEditServices {
  // Settings by key (e.g. "STG_CE_GRID_STEP"): 1 when the setting exists.
  int (*get_int_setting)(const char* key, int* value) = nullptr;
  int (*set_int_setting)(const char* key, int value) = nullptr;
  int (*get_float_setting)(const char* key, float* value) = nullptr;
  int (*set_float_setting)(const char* key, float value) = nullptr;
  int (*get_text_setting)(const char* key, std::string* value) = nullptr;
  // The status bar's information text.
  int (*status_info_text)(const char* text) = nullptr;
  // The tools window's hint stack.
  void (*push_hint)(const char* text) = nullptr;
  void (*pop_hint)() = nullptr;
  void (*enable_viewing_toolbar)() = nullptr;
  // An undo step of the whole model under the name, before a change.
  void (*record_undo_step)(const char* name) = nullptr;
  // A new curve (spline or polyline, open or closed) in a curve object of
  // the subtype in the current part. The new curve, or null.
  int32_t* (*create_curve_object)(int spline, int closed, int subtype, const float* points, int count) = nullptr;
  // Triangles inside the closed polygon of model points selected for
  // triangle editing.
  void (*tri_edit_select_in_polygon)(int count, const float* points) = nullptr;
  // After a polygon selection found objects: the model bar and the error
  // locator follow the tree.
  void (*selection_changed)() = nullptr;
  // Whether the support command is drawing its region.
  int (*support_region_drawing)() = nullptr;
};
CurveEditServices& curve_edit_services();
void curve_edit_services_reset();

// Entry flags (the editor's curve flags).
constexpr uint32_t kEditReference = 1;
constexpr uint32_t kEditCurrentObject = 2;
constexpr uint32_t kEditActive = 4;

// Edit types.
enum : int {
  kEditExisting = 0,
  kEditNewCurve = 1,
  kEditTriangleRegion = 2,
  kEditPointList = 3,
  kEditPolygonSelection = 4,
};

// One curve handed to the editor. Copied by value.
struct CurveEditEntry {
  int owned = 0;        // 1: a new curve made for this edit
  int owns_memory = 0;  // 1: the record is own_record (new curve or tessellated copy)
  int key = 0;          // the editor's key
  std::ptrdiff_t record = -1;  // model offset of the record (when !owns_memory)
  std::vector<int32_t> own_record;
  std::ptrdiff_t source = -1;  // model offset of the record a copy was made from
  int point_count = 0;
  int kind = 0;  // 0 polyline, 1 spline, 2 new curve in a drawing mode
  float colour[3] = {0, 0, 0};
  uint32_t flags = 0;
  int closed = 0;
  std::array<double, 4> plane{};  // unit normal and offset of a planar curve
  int planar = 0;                 // points projected onto the plane on retrieval
  PaneCamera saved_view;
  std::array<double, 2> saved_extents{};
  int view_turned = 0;
  int saved_view_kind = -1;
  int plane_hint = 0;  // 0, or 3, 4, 5: curve parameter 11
  int hidden = 0;      // the view stopped drawing the model record
};

// The running edit.
struct CurveEditState {
  std::vector<CurveEditEntry> entries;
  int counter = 0;          // the last key given
  int editor_handle = 0;    // 0 while no editor is open
  int edit_on_empty_scene = 0;
};
CurveEditState& curve_edit_state();

// The entry's record: its own copy, or the model record at its offset.
int32_t* entry_record(CurveEditEntry& e);
int32_t* entry_source(const CurveEditEntry& e);

// The preference bridge (the editor calls these by name).
int ce_pref_access(int set, const char* name, void* value, int type);
int ce_get_int_pref(const char* name);
float ce_get_float_pref(const char* name);
void ce_set_int_pref(const char* name, int value);
int ce_set_float_pref(const char* name, float value);
// With on set: the preference functions and the status-text output handed
// to the editor.
void register_curve_editor_callbacks(int on);

// 1 on success, 0 after a message (the caller then pops the state). The
// caller has pushed Curve edit.
int start_edit_curve(int type, int32_t* curve, int32_t* offset_curve, int kind_flag);
// 0 failure, 1 added, 2 added and the active pane's view turned.
int add_edit_curve(int32_t* curve, int kind, int closed, uint32_t flags, int turn_view, int32_t* source,
                   int type);

// A curve as the editor has it now.
struct EditedCurve {
  std::size_t entry = 0;
  int is_new = 0;   // the owned (new) curve
  int changed = 0;  // the points were fetched
  int point_count = 0;
  float colour[3] = {0, 0, 0};
  int closed = 0;
  int kind = 0;
  std::vector<float> points;
  int layer_value = 0, layer_flag = 0;
};
// The next entry's curve after entry index `after` (none: from the first).
std::optional<EditedCurve> next_edited_curve(std::optional<std::size_t> after);

// Takes the edited curves back. For type 3 the new point-chain record (the
// caller frees it with free_words), else null. Status: 0 done, 1 nothing
// applied, 2 fewer than 3 points, 3 region not closed, 4 no point list.
int32_t* finish_edit_curve(int type, int apply, int* status, int selection_flags);

// 1 when some entry shows the record.
int is_edited_curve(const int32_t* rec);
// 1 while the view leaves the model record to the editor's drawing.
int curve_edit_hides(const int32_t* rec);

// After the record at model offset `at` changed its length by `words`: the
// entries behind it follow.
void curve_edit_shift_behind(std::ptrdiff_t at, std::ptrdiff_t words);

// The Curve edit state's hooks (installed with install_curve_edit_state).
void curve_edit_enter();
void curve_edit_leave();
void install_curve_edit_state();

// The view's message handed to the editor; its answer (2: not used; also
// without an editor).
int forward_to_curve_editor(const CurveEditorMessage& message);

// The Curve edit command: the state set and an edit of the current curve
// object started (a new curve without one); the editor's right click, or the
// command again, takes the curves back.
void curve_edit_command();

// The current node's curve object when it has a curve to edit, else null.
int32_t* current_editable_curve_object();

// Back to no edit (tests).
void curve_edit_reset();
