// The curve editor's state and its interface to the host.
//
// One editor is open at a time; its state is program-wide. The host (the 3D
// view and the document's curve commands) opens it on one or four views,
// hands it curves under keys of its own, is told when the user saves or
// cancels, reads the curves back by key and closes it.
//
// Curves are shared between the live table and the undo checkpoints: a
// checkpoint keeps the curves unchanged since the one before, and a curve is
// copied only when it is about to change (curve_for_edit).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "util/unfilled_vector.h"

// One point entry. weight is the run length (1..3) on the first entry of a
// run of coincident entries, 0 on the copies that follow it.
struct EditorPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  int32_t weight = 0;
};

// 11 samples of one spline span, t = 0, 0.1, ..., 1.
using SpanSamples = std::array<std::array<float, 3>, 11>;

// The slots of a span cache. Growing it leaves the new slots unconstructed:
// the threads that fill them construct them (and so fault their pages in).
using SpanSlots = UnfilledVector<std::optional<SpanSamples>>;

// One slot per span, empty until sampled. Derived from the points alone: a
// copy of a curve starts without samples; a move takes them along.
struct SpanCache : SpanSlots {
  SpanCache() = default;
  SpanCache(const SpanCache&) : SpanCache() {}
  SpanCache(SpanCache&&) = default;
  SpanCache& operator=(const SpanCache&) {
    clear();
    return *this;
  }
  SpanCache& operator=(SpanCache&&) = default;
};

// Curve flags.
constexpr uint32_t kCurveFixedEditability = 1;
constexpr uint32_t kCurveLockable = 2;
constexpr uint32_t kCurveEditable = 4;
constexpr uint32_t kCurveLocked = 8;

struct EditorCurve {
  int32_t key = 0;
  // 0 polygon; 1 and 2 uniform cubic B-splines.
  int32_t type = 0;
  float red = 0.0f, green = 0.0f, blue = 0.0f;
  // 1 closed, 0 open; -1 only while the closure is being toggled.
  int32_t closed = 0;
  uint32_t flags = 0;
  int32_t repeat = 0;
  int32_t repeat_length = 1;
  int32_t mirror_repeats = 0;
  int32_t lock_mode = 0;
  std::vector<EditorPoint> points;
  // Splines of at least 4 entries: one slot per span (count - 3), filled on
  // demand; empty when absent. Derived from points only, so curves shared
  // with undo checkpoints may fill it.
  mutable SpanCache span_cache;

  int32_t count() const { return static_cast<int32_t>(points.size()); }
  bool spline() const { return type == 1 || type == 2; }
};

using CurveRef = std::shared_ptr<EditorCurve>;

// Opaque identity of a host window; only compared.
using EditorWindow = const void*;

struct EditorView {
  EditorWindow window = nullptr;
  // 4 x 4 row-major, row 3 = 0 0 0 1. Model point of pixel (x, y):
  // c_i = x m[i][0] + y m[i][1] + m[i][3].
  std::array<float, 16> screen_to_model{};
  // Pixel of model point (X, Y, Z) from rows 0 and 1; row 2 the depth.
  std::array<float, 16> model_to_screen{};
  float pixel_size = 0.0f;
  // Screen right, screen up, their normalised cross product.
  std::array<std::array<float, 3>, 3> axes{};
  // 0 oblique; 1, 2, 3 looking along model x, y, z.
  int32_t axis_view = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The block of state that an undo checkpoint copies whole.
struct EditorBlock {
  std::vector<EditorView> views;
  std::vector<CurveRef> curves;
  int32_t edit_state = 0;
  std::array<float, 3> fixed_point{};
  float grid_step = 10.0f;
  uint32_t editor_colour = 0;
  int32_t active_view = 0;
  int32_t KnotVis = 0;
  int32_t SnapOn = 0;
  int32_t GridOn = 0;
  int32_t GridOblique = 0;
  int32_t LockOn = 0;
  int32_t PointVis = 0;
  int32_t PolyVis = 0;
  int32_t OrigVis = 0;
  int32_t RadVis = 0;
  int32_t LockZero = 0;
  int32_t LockFixed = 0;
  int32_t LockPoints = 0;
  int32_t LockEnds = 0;
  int32_t LockNeighbours = 0;
  int32_t LockTangency = 0;
  int32_t LockAngular = 0;
  int32_t LockCurve = 0;
  int32_t advanced_tools = 0;
  int32_t EscUndoes = 0;
  int32_t HideTools = 0;
  int32_t SpareParam = 0;
  int32_t CloseOnSave = 0;
};

// A selected point: the group start of a point of a curve (curve index).
struct SelectedPoint {
  int32_t entry = 0;
  int32_t curve = 0;
  bool operator==(const SelectedPoint&) const = default;
};

struct BandPixel {
  int32_t x = 0, y = 0;
  bool operator==(const BandPixel&) const = default;
};

// One undo checkpoint.
struct UndoEntry {
  EditorBlock block;
  std::array<BandPixel, 5> band_points{};
  std::array<float, 3> band_anchor{};
  int32_t band_state = 0;
  // Index into block.curves, -1 for none.
  int32_t current_curve = -1;
  std::vector<SelectedPoint> selection;
};

// Host callbacks.
using DocumentCallback = int (*)(int);
using StatusCallback = int (*)(const char*);
using IntWriter = void (*)(const char*, int);
using IntReader = int (*)(const char*);
using FloatWriter = int (*)(const char*, float);
using FloatReader = float (*)(const char*);

struct EditorState {
  EditorBlock block;
  int32_t editor_initialised = 0;
  // Index of the curve being drawn or extended, -1 for none.
  int32_t current_curve = -1;
  std::vector<SelectedPoint> point_selection;
  int32_t band_state = 0;
  std::array<float, 3> band_anchor{};
  std::array<BandPixel, 5> band_points{};
  std::array<float, 3> drag_origin{};
  BandPixel drag_screen{};
  int32_t drag_selection_index = 0;
  std::vector<UndoEntry> undo_stack;
  int32_t undo_position = 0;
  int32_t undo_count = 0;
  DocumentCallback document_callback = nullptr;
  StatusCallback status_callback = nullptr;
  IntWriter write_int_setting = nullptr;
  IntReader read_int_setting = nullptr;
  FloatWriter write_float_setting = nullptr;
  FloatReader read_float_setting = nullptr;
};

// The program-wide state.
EditorState& ce_state();
inline EditorBlock& ce_block() { return ce_state().block; }
inline int32_t view_count() { return static_cast<int32_t>(ce_block().views.size()); }
inline int32_t curve_count() { return static_cast<int32_t>(ce_block().curves.size()); }
// Read access to a curve by index (must exist).
inline const EditorCurve& curve_at(int32_t index) { return *ce_block().curves[static_cast<std::size_t>(index)]; }
// The curve about to change: a private copy first when an undo checkpoint
// shares it (its span cache moves along).
EditorCurve& curve_for_edit(int32_t index);
// Index of the first curve with that key, -1 for none.
int32_t find_curve_key(int32_t key);

// The editor's message box with an OK button.
void ce_message(const char* text);
// The box behind ce_message; null puts back the default (the error stream).
void set_ce_message_box(void (*box)(const char* text));

// The tool window (tool_window.h): its buttons and then its fields follow
// the editor state; nothing shows while the window does not exist.
class CE_DB_Tools;
void refresh_tool_buttons();
void refresh_tool_fields();
void destroy_tool_window();
// Asks every window of the views to repaint (with or without erasing), each
// window once; the number of views (drawing.cpp).
int redraw_views(int erase);
// A point's selection changed: its marker drawn again in the view (normal
// mode), when the window is the view's (drawing.cpp).
void draw_point_marker(EditorWindow window, int32_t view, int32_t curve, int32_t entry);

// ---- Host interface ------------------------------------------------------------

void curveedit_reset_state();
// Opens the editor on view_count views (1 or 4) of the given windows; the
// tool window (null without the application's).
CE_DB_Tools* curveedit_open(int view_count, const EditorWindow* windows, float red, float green,
                            float blue, float grid_step, int snap, int grid);
// The view's transforms (3 x 4 rows) and rectangle. 0 without views or for an
// index outside them.
int curveedit_set_view(int view, const float screen_to_model[12], const float model_to_screen[12],
                       int left, int top, int right, int bottom);
// Appends a curve of point_count (x, y, z) points; 0 for a type outside 0..2.
int curveedit_add_curve(int key, int point_count, int type, float red, float green, float blue,
                        uint32_t flags, int closed, const float* points);
// Count, colour, closure and, when points is given, count x 3 coordinates.
int curveedit_get_curve(int key, int* count, float* red, float* green, float* blue, int* closed,
                        float* points);
// Curve parameters 1..11 as raw 32-bit words.
int curveedit_get_curve_info(int key, int parameter, int32_t* value);
int curveedit_change_curve(int key, int parameter, const int32_t* value);
// Edit parameters 1..22 as raw 32-bit words (three for 9).
int curveedit_get_edit_param(int parameter, int32_t* value);
int curveedit_set_edit_param(int parameter, const int32_t* value);
void curveedit_set_callback(DocumentCallback callback);
int curveedit_set_status_callback(StatusCallback callback);
int curveedit_set_int_writer(IntWriter writer);
int curveedit_set_int_reader(IntReader reader);
int curveedit_set_float_writer(FloatWriter writer);
int curveedit_set_float_reader(FloatReader reader);
int curveedit_status_text(const char* text);
int curveedit_set_input_flag(int flag);
// Checkpoint, then the offset command (5188) for the active view; its result.
int curveedit_offset_curve();
void curveedit_matrix_3x4_to_4x4(const float source[12], float destination[16]);
int curveedit_close();
void curveedit_push_undo();
void curveedit_export_settings();
void curveedit_import_settings();

// Undo and redo of the checkpoints.
void undo_step();
void redo_step();
// Bytes held by the checkpoints beyond what the live state holds.
std::size_t undo_history_bytes();
