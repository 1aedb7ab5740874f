// What the curve editor's modal dialogs do, apart from their widgets: the
// fixed point, point values, fillet, offset, transform, curve settings and
// general settings dialogs, and the help table. The dialogs in the
// application (curve_dialogs.h) show these values and report each typed
// text, press and arrow step here.
//
// Number texts are shown with four decimals in every locale; typed texts go
// through evaluate (expression.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "curveedit/editor_state.h"
#include "curveedit/editor_view.h"

// v with that many decimals, the same in every locale; no "-0.0000".
std::string ce_fixed_text(float v, int places = 4);
// The value of the typed text; fallback when it is not an expression.
float ce_evaluated(std::string_view text, float fallback = 0.0f);

// ---- Help --------------------------------------------------------------------

// The page of the id in the editor's help folder; "" for the ids that show
// their own text instead; null for an id without help.
const char* curveedit_help_page(int id);
// Opens a page of the editor's help folder ("Curve_edit.htm"). Null puts
// back the default, which does nothing.
void set_ce_help_opener(void (*open)(const char* page));

// ---- Modal dialogs -------------------------------------------------------------

// The dialog behind a command (5100, 5107, 5108, 5112, 5113, 5144, 5164,
// 5188, 5189, 5191); 1 when it ran. Null entries leave the command
// unavailable.
using CeDialogRunner = int (*)(int command, int view, int extra);
void set_ce_dialog_runner(CeDialogRunner runner);
CeDialogRunner ce_dialog_runner();

// ---- Fixed point ----------------------------------------------------------------

class FixedPointEdit {
 public:
  FixedPointEdit();
  std::string text(int axis) const;
  // The typed text of a field: the coordinate takes its value.
  void set(int axis, std::string_view typed);
  void cancel();

 private:
  std::array<float, 3> saved_{};
};

// ---- Point values -----------------------------------------------------------------

// The point shown by the point values dialog; the drawing highlights it.
class PointValuesEdit {
 public:
  // Opens on the selection's pair at position (or, without a selection,
  // the first point of the first editable curve with points).
  explicit PointValuesEdit(int position = 0);
  ~PointValuesEdit();
  PointValuesEdit(const PointValuesEdit&) = delete;
  PointValuesEdit& operator=(const PointValuesEdit&) = delete;

  bool valid() const;
  std::string title() const;
  std::string point_text() const;
  std::string text(int axis) const;
  int weight() const;
  bool weight_enabled() const;
  bool stepping_enabled() const;
  bool measure_shown() const;
  bool measure_from_fixed() const { return measure_; }
  void set_measure_from_fixed(bool on) { measure_ = on; }

  void next();
  void previous();
  void set(int axis, std::string_view typed);
  // 1..3; false (nothing changed) outside.
  bool set_weight(int w);
  // The up arrow (+1) or the down arrow (-1), held to 1..3.
  void step_weight(int delta);
  void to_grid();
  // Back to the checkpoint taken before the dialog opened.
  void cancel();

 private:
  void take_pair();
  int position_ = 0;
  bool measure_ = false;
};

// ---- Fillet -------------------------------------------------------------------------

// The fillet dialog's values kept from one use to the next.
struct FilletValues {
  int point_count = 5;
  std::string radius_text = "10.00";
};
FilletValues& fillet_values();

class FilletEdit {
 public:
  // mode 0 rounds each selected corner, 1 fillets between the two selected
  // points, 2 an arc through the three.
  explicit FilletEdit(int mode);
  int mode() const { return mode_; }
  // The typed radius, held at the least radius in mode 1.
  void set_radius(std::string_view typed);
  // Up: the next whole number above; down: the next below (at least 1).
  void step_radius(bool up);
  // Held to 5..99.
  void step_count(bool up);
  void set_count(int n) { fillet_values().point_count = n; }
  void apply();
  void invert();
  // What was applied taken back.
  void cancel();
  void ok(std::string_view typed_radius);

 private:
  float least_radius() const;
  void restore();
  int mode_;
  bool nothing_applied_ = true;
  int invert_ = 0;
  float distance_ = 0.0f;
  std::vector<SelectedPoint> saved_selection_;
};

// ---- Offset ----------------------------------------------------------------------------

class OffsetEdit {
 public:
  // Without a source, source_index's curve (held to the table) and a
  // preview curve of its own; with both, the target takes the offset.
  OffsetEdit(int source_index, int source = -1, int target = -1);
  int target() const { return target_; }
  bool open_source() const;
  std::string distance_text() const { return ce_fixed_text(distance_); }
  void preview(std::string_view typed);
  void invert(std::string_view typed);
  // The up arrow raises the typed distance by 1, the down arrow lowers it
  // (not below 0); no preview.
  void step(std::string_view typed, bool up);
  void ok(std::string_view typed, bool join1, bool join2);
  // The preview curve taken away.
  void cancel();

 private:
  void discard_target();
  void close_steps();
  int source_;
  int target_ = -1;
  bool target_given_ = true;
  float distance_ = 5.0f;
  int direction_ = 1;
  std::string shown_;
  bool modified_ = true;
};

// ---- Transforms ----------------------------------------------------------------------------

struct TransformValues {
  ModelPoint move{0.0f, 0.0f, 0.0f};
  // Degrees about x, y, z (the screen dialog uses rotate[2]).
  ModelPoint rotate{0.0f, 0.0f, 0.0f};
  ModelPoint scale{1.0f, 1.0f, 1.0f};
  std::array<bool, 3> mirror{false, false, false};
};

// The selected points and the fixed point at opening, put back by cancel.
class TransformEdit {
 public:
  TransformEdit();
  std::string centre_text(int axis) const;
  // A centre field: the fixed point's coordinate takes the typed value.
  void set_centre(int axis, std::string_view typed);
  // Move, rotate about the centre about x, y, z, scale about it.
  void apply_model(const TransformValues& t) const;
  // Along the first view's screen directions: move (x right, y up), scale,
  // rotate by rotate[2] about the depth through the centre.
  void apply_screen(const TransformValues& t) const;
  void cancel() const;

 private:
  void place(const CeMatrix& m) const;
  std::vector<EditorPoint> saved_;
  std::array<float, 3> saved_fixed_{};
};

// ---- Curve settings ------------------------------------------------------------------------

// Steps between distinct points along the curve (a polygon's edges).
int curve_step_count(int curve);
// The repeat length suggested for p where steps / p is not whole.
int suggested_repeat(int p, int steps);
// Whether p is a suitable repeat length (within half when half is set).
bool repeat_suitable(int p, int steps, bool half);
// The arrow's next suitable length from p (delta +1 or -1).
int stepped_repeat(int p, int delta, int steps);

struct CurveSettingsValues {
  int points_per_repeat = 1;
  std::string info;
  float red = 0.0f, green = 0.0f, blue = 0.0f;
  bool editable = false, lockable = false, repeat = false, mirror = false;
  bool editable_enabled = true, repeat_enabled = true;
};
CurveSettingsValues load_curve_settings(int curve);
void store_curve_settings(int curve, const CurveSettingsValues& v);

// ---- General settings ------------------------------------------------------------------------

// The spacing as the field shows it: decimals only below 1.
std::string grid_spacing_text(float spacing);
// The next spacing of the 1-2-5 series above (up) or below the typed one.
std::string stepped_grid_spacing(std::string_view typed, bool up);
// Whether the grid controls take input (one oblique view only with
// GridOblique).
bool grid_controls_enabled();

struct GeneralSettingsValues {
  std::string spacing;
  // OrigVis, PointVis, PolyVis, KnotVis, RadVis, GridOn, SnapOn, LockOn,
  // LockZero, LockFixed, LockPoints, LockEnds, LockNeighbours,
  // LockTangency, LockAngular, LockCurve.
  std::array<bool, 16> boxes{};
};
GeneralSettingsValues load_general_settings();
// Stores them; false (nothing stored) with the message for a spacing not
// above 0.
bool store_general_settings(const GeneralSettingsValues& v);
