// "Split": the modeless tool window of the Split command. It cuts the
// selected triangle models along a cutting curve (a cutter record, object
// kind 45, see view/cutter_curves.h) seen along the view direction,
// optionally only between two depth bounds set with the sliders; the curve
// is drawn in the curve editor, or a straight split line is picked with one
// click in an axis view ("Accept this split line?": No picks again, Cancel
// ends the tool), or given as a coordinate.
//
// Slider positions run 0 to 1000; position p stands for the depth
// (p - 500) / 980, so an unbounded curve has the range 0 to 1000.
//
// The state works without a window; the window (made once, hidden, without
// parent) shows it. install_split_tool fills the Split entries of
// placement_tool_hooks().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxDialog;

constexpr int IDD_CUTTERDIALOG = 10109;
constexpr int IDC_CUTTER_INPUT = 30659;
constexpr int IDC_CUTTER_HELP = 30661;
constexpr int IDC_CUTTER_DEPTH = 30662;
constexpr int IDC_CUTTER_SLIDER = 30663;
constexpr int IDC_CUTTER_SLIDER_HIGH = 30664;
constexpr int IDC_CUTTER_DEPTH_V = 30736;

constexpr int kSplitSliderMax = 1000;
// The slider position of a depth bound, and the bound of a position.
int split_slider_of_depth(float depth);
float split_depth_of_slider(int position);

struct SplitToolState {
  bool running = false;  // registered as the open split tool
  bool shown = false;
  bool drawing = false;  // the curve editor has the view
  int low = 0, high = kSplitSliderMax;  // the sliders' range
  int last_low = -1, last_high = -1;    // the range the bounds were last taken from
  bool bounded = false;
  bool slider_enabled = false;
  bool ok_enabled = false, bounded_enabled = false, draw_enabled = true, cancel_enabled = true;
  bool saved_modified = false;
  std::ptrdiff_t curve = -1;  // model offset of the cutting curve; -1 none
  std::string depth_label;
  bool line_offered = false;          // the straight line on offer
  std::array<float, 6> line{};        // its two ends
};
SplitToolState& split_tool_state();
// The cutting curve's record, or null.
int32_t* split_cutting_curve();

// StartSplit: part 1 from the selection, the cutting curve searched from
// the current node, the sliders from its bounds. True when the window shows
// (a cutting curve exists); false when drawing should start.
bool split_start();
// A slider move: the range, then the depth update.
void split_set_range(int low, int high);
// The depth update: new bounds into the curve and the label.
void split_update_depth();
// "Bounded" on or off (nothing without a cutting curve).
void split_set_bounded(bool on);
// StraightLineSplit and ValueSplit (the coordinate along the view's vertical
// axis).
void split_straight_line();
void split_value(double coordinate);
// "Draw curve...": the curve editor takes the view; false when it could not.
bool split_draw_curve();
// The editor's end of the edit: 1 ended with a curve, else abandoned.
int split_curve_edit_exit(int ended);
// Accepts an outline (a 3D point list) as the cutting curve and splits.
void split_accept_curve(const int32_t* outline);
// OK: the split; true when a result exists.
bool split_run();
void split_cancel();
// Ends the tool, restoring the document's modified flag when asked.
void split_end(bool restore_modified);
// The line on offer as two model points (empty when none).
std::vector<float> split_line_segments();
bool IsSplitToolRunning();

// The window, made on first use (for tests).
wxDialog* split_tool_window();
void install_split_tool();
