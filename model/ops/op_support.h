// Small routines that several operations share: an STL file read as a
// triangle model into the work record, picking a model point (with or
// without its normal), the text placement marker and orientation of the
// TrueType text command, and the lifetime of the scene's display string.
//
// The picks and drawing belong to the view; they come in through hooks the
// application installs (headless: no pick, nothing drawn).
#pragma once

#include <cstdint>
#include <filesystem>

// Reads the STL file into a new mesh context and makes the work record an
// ICKTXT group holding it, with one ICSURF face numbered 0. 1; 0 when the
// file cannot be read ("Unable to open the file '%s'." unless the user
// stopped the read), the work record left as it was.
int read_stl_as_model(const std::filesystem::path& path);

// The quiet-pick switch: while set, a failed point-and-normal pick shows no
// message.
intptr_t get_pick_quiet();
intptr_t set_pick_quiet(intptr_t value);

// Services of the view the picks use; each may be null.
struct PickHooks {
  // The interactive point-and-normal pick: the point and the reversed normal
  // of the surface there; 1, or 0 when nothing was picked.
  int (*pick_surface_point_normal)(double point[3], double normal[3]) = nullptr;
  // The point-location pick loop: the window position picked; 0 when the
  // user cancelled.
  int (*run_locate_pick)(int* x, int* y) = nullptr;
  // The nearest hit on the shown triangle models under a window position.
  int (*pick_nearest_surface_point)(int x, int y, double point[3]) = nullptr;
  // The point under a window position (y counted from the bottom) from the
  // view's pick buffers.
  int (*pick_point_from_buffer)(int x, int y, double point[3]) = nullptr;
  // The active pane's height in pixels.
  int (*pane_height)() = nullptr;
};
PickHooks& pick_hooks();

// Picks a model point (with_normal: and the normal there). 1 when a point
// was picked; 0 when the pick was cancelled or nothing lies under it (then
// the outputs are left alone). A failed point-and-normal pick shows message
// 3317 unless the quiet-pick switch is set.
int pick_model_point(double* x, double* y, double* z, int with_normal, double* nx, double* ny,
                     double* nz);

// Text placement state of the TrueType text command.
struct TextPlacement {
  int marker = 0;  // the marker is drawn
  double start[3] = {};
  double start_normal[3] = {};
  int start_set = 0;
  double direction[3] = {};
  double direction_normal[3] = {};
  int direction_set = 0;
  int place_on_surface = 0;  // the shell is placed by the two points
};
TextPlacement& text_placement();

// The marker's red lines as pairs of points (x, y, z, x, y, z), for the
// active pane's view window width: three axis crosses of half length
// width / 50 through the start point and, when set, the line to the
// direction point. Empty unless the marker is on and the start point set.
int text_marker_lines(double view_width, double lines[4][6]);
// Draws the marker through the drawing hook (installed by the scene); the
// hook gets the lines and their count.
using TextMarkerDraw = void (*)(const double lines[][6], int count);
void set_text_marker_draw(TextMarkerDraw draw, double (*view_width)());
void draw_text_marker();

// The rotation angles (radians) of a text placement for the unit text
// direction d and side vector s; the normal is not read.
void text_orientation_angles(const double d[3], const double s[3], const double normal[3],
                             double* ax, double* ay, double* az);

// Display-string lifetime: the keep counter (draws left) and the recording
// flag; display_string_free is the drawing library's release (a hook).
struct DisplayStringState {
  int keep = 0;
  int recording = 0;
  void (*free_string)() = nullptr;
};
DisplayStringState& display_string_state();
int display_string_set_recording(int flag);
// Called once per scene draw: 0 when there is no display string to look
// after, else 1.
int display_string_frame_release();
