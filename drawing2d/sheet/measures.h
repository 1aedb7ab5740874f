// Measures of a 2D drawing's views: the pick state the measure tools share,
// snapping to a view's lines, the arrowhead and dimension-line builders, value
// texts, the commit of the work list to a view's measures, the linear
// measures (extents, horizontal, vertical and point distances) and the
// picking, editing and deleting of a committed measure by its text.
//
// Measures are built in the record coordinates of the current view; sizes
// meant for the paper (arrowheads) are divided by the drawing scale. The
// operations taking window pixels map them through the editor window and do
// nothing without it; each has a twin taking record coordinates (or sheet
// millimetres for the text pick).
//
// A view's measures record is a GROUP whose first child is a DRAWING list;
// every committed measure is appended to that list. A measure group is a run
// of geometry records (2D polylines and polygons) closed by its text group
// (drawing_texts.h): it starts right after the previous group's closing TEXT
// record (or at the list's start) and ends with its own closing TEXT. A
// measure without text (a balloon) joins the group of the next one.
//
// Texts hold Windows-1252 bytes: the degree sign is 176, the diameter sign 216.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sizes of the measures (paper sizes in mm on the sheet, the others in
// record units).
constexpr float kArrowHalfWidth = 0.8f;    // paper: half the base of an arrowhead
constexpr float kArrowLength = 4.0f;       // paper: length of an arrowhead
constexpr float kExtentOffset = 0.2f;      // extent line from the view's box
constexpr float kExtensionOvershoot = 0.2f;  // extension and centre lines past their end
constexpr float kPickMarkSize = 10.0f;     // window pixels: half size of a pick mark cross

// Editor tool numbers of the distance measures.
constexpr int kDistanceHorizontal = 13;
constexpr int kDistanceVertical = 14;
constexpr int kDistancePoint = 16;

// What a pick mark shows: a vertex of a view's drawing record, kept as the
// entry, the word offset of its point record inside that record and the
// point's number (from 1), so that a record that grows or moves keeps it
// valid; or one of the pick points (number 1 to 3).
struct PickMark {
  enum class Kind { kNone, kVertex, kPickPoint };
  Kind kind = Kind::kNone;
  int entry = 0;
  std::ptrdiff_t record_offset = 0;
  int point = 0;

  static PickMark vertex(int entry, std::ptrdiff_t record_offset, int point) {
    return {Kind::kVertex, entry, record_offset, point};
  }
  static PickMark pick_point(int n) { return {Kind::kPickPoint, 0, 0, n}; }
  bool operator==(const PickMark&) const = default;
};

// The picks of the measure tools, in record coordinates of the current view.
struct PickState {
  float pick_point_1[2] = {0.0f, 0.0f};
  float pick_point_2[2] = {0.0f, 0.0f};
  float pick_point_3[2] = {0.0f, 0.0f};
  PickMark pick_mark_1, pick_mark_2, pick_mark_3;
};

PickState& pick_state();
// Pick point n (1 to 3) and pick mark n; n outside 1..3 is taken as 1.
float* pick_point(int n);
PickMark& pick_mark(int n);
// Where the mark lies in record coordinates of its view; false for no mark or
// one that no longer names a point (its view or record went away).
bool pick_mark_position(const PickMark& mark, float out[2]);
// The marks to none (after each committed measure).
void clear_pick_marks();

// The mouse position in the current view's record coordinates; false without
// the editor window or a current view.
bool window_to_record(int x_px, int y_px, float out[2]);

// The vertex of the current view's visible lines (the first child list of its
// drawing record, or that record's own points when it is a point list) nearest
// to p: records of fewer than two points are skipped; the first strictly
// nearer record wins, within one record its first nearest point. False and
// nothing changed when there is none.
bool snap_to_view_point(const float p[2], PickMark* mark_out, float vertex_out[2]);

// The press that starts a drag: pick point 1 = the mouse, not snapped.
void pick_drag_start(int x_px, int y_px);
void pick_drag_start_at(const float p[2]);
// For i = 0, 1, 2: snaps the mouse to the view; pick mark i + 1 names the
// vertex, pick point i + 1 is a copy of it. Nothing for another i or a view
// without vertices; true when a vertex was taken.
bool pick_snapped_point(int i, int x_px, int y_px);
bool pick_snapped_point_at(int i, const float p[2]);

// The work list (drawing_texts.h) is committed to the current view's measures:
// every child appended, in order, to the DRAWING list of its measures record
// (made when the view has none; its block doubles to fit), then the work list
// emptied. 1; 0 without a current view or a work list.
int commit_measure();
// Commits to the given entry instead of the current one.
int commit_measure_to(int entry);
// A cancelled measure: no pick marks, no work list.
void cancel_measure();

// Value texts in the C locale, 3 decimals, each starting with a blank:
// " 25.400" + suffix, and " " + prefix + "10.000".
std::string format_measure_value(double value, const std::string& suffix);
std::string format_prefixed_value(const std::string& prefix, double value);

// p moved away from q along q -> p by d; by half their distance when they are
// closer than d. A zero direction is taken as (0, 1).
void push_point_away(float p[2], const float q[2], float d);
// Direction of a -> b in degrees (-180 to 180).
float direction_degrees(const float a[2], const float b[2]);

// A closed polygon point record (POLYG2 / PDATA) of the points (x, y pairs).
std::vector<int32_t> polygon_record(const std::vector<float>& xy);
// A line segment: a closed polygon of the two points.
std::vector<int32_t> build_line(const float a[2], const float b[2]);
// A dimension line a - b with an arrowhead at each end (one closed polygon of
// nine points): the tips on a and b, the arrows inside pointing outward, or
// outside pointing inward on a line shorter than two arrow lengths on paper.
std::vector<int32_t> build_dimension_line(const float a[2], const float b[2]);
// An extent line (x1, y1) - (x2, y2), vertical or horizontal, arrows at both
// ends pointing outward (one closed polygon of eight points).
std::vector<int32_t> build_extent_line(int vertical, float x1, float y1, float x2, float y2);

// Appends to xy the points of an arrowhead (tip, the two base corners, the tip
// again), its tip at (tip_x, tip_y), pointing in the direction of the angle.
void arrowhead_points(float tip_x, float tip_y, float angle_degrees, std::vector<float>& xy);
// Appends to the work list (made when there is none) a closed triangle: an
// arrowhead with its tip at the point, pointing in the direction of the angle.
void add_arrowhead(float tip_x, float tip_y, float angle_degrees);

// ---- Linear measures ---------------------------------------------------------------------

// Extents of the current view's box: start_extent_measure(1) empties the work
// list and adds the vertical extent left of the box; (0) then adds (or
// replaces) the horizontal one below it. The moves shift the line by the mouse
// offset from pick point 1 (set by pick_drag_start) and commit with `commit`.
// 0 without a current view with lines (or, for the moves, without a work list);
// else 1, or the commit's result.
int start_extent_measure(int vertical);
int move_extent_measure(int commit, int vertical, int x_px, int y_px);
int move_extent_measure_at(int commit, int vertical, const float p[2]);

// Distances; kind 13 horizontal, 14 vertical, 16 between two points.
// pick_distance_point(0, ...) snaps the first point, (1, ...) the second,
// which then takes the first's y (13) or x (14). start_distance_measure builds
// the measure left to right (bottom to top), the moves drag its dimension line.
int pick_distance_point(int i, int x_px, int y_px, int kind);
int pick_distance_point_at(int i, const float p[2], int kind);
int start_distance_measure(int kind);
int move_distance_measure(int commit, int x_px, int y_px, int kind);
int move_distance_measure_at(int commit, const float p[2], int kind);

// ---- Picking and editing measures --------------------------------------------------------

// Selects the text group under the point (sheet millimetres): in every view
// but the header block, a group whose box holds the point strictly inside;
// the last hit in table order wins and its view becomes current. Nothing hit
// leaves the selection as it was. True when a group was hit.
bool pick_measure_text(int x_px, int y_px);
bool pick_measure_text_at_sheet(double x, double y);
int has_picked_measure_text();
// The picked measure's whole text (long texts too); none when nothing is
// picked.
std::optional<std::string> get_picked_text();
// The picked group's box on the sheet; 0 when nothing is picked.
int get_picked_text_box(double* x0, double* x1, double* y0, double* y1);
// Replaces the picked measure's text: its group leaves its place and comes
// back, with the new text at the old anchor, at the end of its view's
// measures. 0 for a null text, nothing picked or the group not found. The
// selection is cleared.
int replace_measure_text(const char* text);
// Removes the picked measure group. 0 when nothing is picked or the view has
// no measures record; else 1, also when the group was not found. The
// selection is cleared.
int delete_picked_measure();

// Test support: the pick state, the linear measures' state and the picked
// box back to their start values.
void measures_reset();
