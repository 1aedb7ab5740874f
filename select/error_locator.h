// The error locator: the errors a verification left in one triangle model,
// as two lists the user steps through, the error triangles first, then the
// gaps.
//
// The lists belong to one GROUP-level record (kept as its offset in the
// model buffer) and hold triangle ids and curve offsets, never pointers, so
// a moved buffer does not stale them; commands empty them before they change
// a model. An error triangle carries one or more error types (1-11, below);
// a triangle enters the list when one of its types is shown, and a gap when
// gaps are shown (the display switches, while filtering is on). The counts
// are those of the lists; the totals beside them count every error.
// Cursors are 1-based, 0 for an empty list.
//
// Locating is on while the error display mode (select/error_display_mode.h)
// is not 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TopoTriangle;

// Error types and their names.
enum ErrorType : int {
  kErrSelfIntersect = 1,
  kErrSelfMultiple = 2,
  kErrSelfOverlap = 3,
  kErrMultiEdge = 4,
  kErrIntersect = 5,
  kErrMultiple = 6,
  kErrOverlap = 7,
  kErrInverted = 8,
  kErrSelfMultiEdge = 9,
  kErrThinWall = 10,
  kErrUndercut = 11,
};
// "Self-intersect", ... "Undercut"; "Unknown" for any other number.
const char* error_type_name(int type);
// The bit of a type in a kind mask.
constexpr uint32_t error_type_bit(int type) { return uint32_t{1} << type; }
// The types a triangle carries, as a mask (its status bits as the view
// colours them).
uint32_t triangle_error_types(const TopoTriangle* t);
// The names of the mask's types in the order 1, 2, 3, 9, 4, 5, 6, 7, 8, 10,
// 11 (11 only when undercuts are not suppressed), joined by ", ".
std::string error_type_names(uint32_t types, bool undercuts_suppressed);

// Which errors the display shows: a mask of types and the gaps.
struct ShownErrors {
  uint32_t types = ~uint32_t{0};
  bool gaps = true;
  bool undercuts_suppressed = false;
};

enum LocatorClass : int { kLocateTriangles = 0, kLocateGaps = 1 };

struct LocatedTriangle {
  int32_t id = 0;     // the triangle's id in its model's mesh context
  int32_t face = 0;   // its set number (the face record's word 34)
  uint32_t types = 0;
  float box[6] = {};  // minimum and maximum corner
  float corners[9] = {};
};
struct LocatedGap {
  std::ptrdiff_t curve_at = -1;  // the gap curve's offset in the model buffer
  bool has_box = false;
  float box[6] = {};
};

// ---- State ---------------------------------------------------------------------

int error_locator_active();
void error_locator_set_active(int on);
int error_locator_class();
void error_locator_set_class(int cls);
int error_locator_select_in_tree();
void error_locator_set_select_in_tree(int on);
int error_locator_show_through();
void error_locator_set_show_through(int on);
// Whether the counts honour the display switches (1 at start).
int error_locator_filtering();
void error_locator_set_filtering(int on);
// The display switches the builds read (all shown at start); the program
// installs the view's.
using ShownErrorsSource = ShownErrors (*)();
void set_shown_errors_source(ShownErrorsSource source);
ShownErrors shown_errors();

// ---- Lists -----------------------------------------------------------------------

// Builds both lists for the GROUP-level record that holds rec (rec itself at
// depth 1, its owner at depth 2, its owner's owner at depth 3); empty lists
// for a record outside the model or no record. Cursors go to the first
// entries.
void error_locator_build(int32_t* rec);
// Both lists emptied; the class and the flags stay.
void error_locator_free();
// Whether the lists were built for the group holding rec.
bool error_locator_belongs_to(const int32_t* rec);
// The group the lists belong to, or null.
int32_t* error_locator_group();
// The lists' contents for tests and the window.
const std::vector<LocatedTriangle>& located_triangles();
const std::vector<LocatedGap>& located_gaps();
// Replaces the lists (tests): group offset -1 for none; totals as given.
void error_locator_set_lists(std::ptrdiff_t group_at, std::vector<LocatedTriangle> triangles,
                             std::vector<LocatedGap> gaps, int triangle_total, int gap_total);

int error_locator_count(int cls);
int error_locator_total(int cls);
int error_locator_cursor(int cls);

// Cursor moves of the class's list (nothing on an empty list).
void error_locator_first(int cls);
void error_locator_last(int cls);
// false at the end (or the start): the cursor stays.
bool error_locator_next(int cls);
bool error_locator_previous(int cls);

// Next and Previous Error: the errors form one ring, triangles first, then
// gaps; the class follows the ring.
void error_locator_step_forward();
void error_locator_step_back();
// Turning locating on: the class becomes gaps exactly when there are gaps
// and no triangle errors.
void error_locator_choose_start_class();
// After a rebuild: gaps when only gaps, triangles when only triangles,
// otherwise as it was.
void error_locator_follow_counts();

// The current entry's box (minimum and maximum corner); false when its list
// is empty or a gap has none.
bool error_locator_box(float box[6]);
// The current entry's outline: the triangle's corners closed, or the gap
// curve's points; empty when there is none.
std::vector<float> error_locator_outline();
// The record holding the current error triangle (its face, else the group),
// and the current gap curve; null when there is none.
int32_t* error_locator_triangle_record();
int32_t* error_locator_gap_record();

// "Not active.", "No errors to locate.", "Error: 4/5 Class: Gap", "Error:
// 1/5 Class: Triangle (Multiple, Overlap)".
std::string error_locator_status_text();

// ---- Window and document --------------------------------------------------------

// The locator window: installed by the program (null: no window).
struct LocatorWindowHooks {
  void (*show)() = nullptr;
  void (*hide)() = nullptr;
  void (*refresh)() = nullptr;
};
LocatorWindowHooks& locator_window_hooks();
void locator_window_show();
void locator_window_hide();
void locator_window_refresh();

// The status text into the status bar, and the window refreshed.
void show_error_locator_status();
// The program-wide document's located errors freed and the status shown.
void reset_error_locator_for_document();
