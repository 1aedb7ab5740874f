// Start values of the core's program-wide state.
#pragma once

#include <string>

#include "core/alloc.h"

constexpr int CORE_PANE_COUNT = 5;

// New ROOT records copy these into header words 15-17 and 18-21.
extern float core_view_vector[3];
extern float core_world_window[4];  // min x, min y, max x, max y
// The two program-wide view vectors, copies of the model's view vector.
extern float view_vector_a[3];
extern float view_vector_b[3];
extern float core_device_window[4];  // min x, min y, max x, max y
// World and device windows of the five panes (0 single view, 1-4 quad view).
extern float core_pane_world_window[CORE_PANE_COUNT][4];
extern float core_pane_device_window[CORE_PANE_COUNT][4];
// Half width and half height of the device window, per pane.
extern float core_pane_half_size[CORE_PANE_COUNT][2];
extern float core_frame_axes[3][3];

// Current transforms: 2 x 3 and 3 x 4 floats, row by row, the last column
// the translation.
extern float core_transform_2d[6];
extern float core_transform_3d[12];

extern int display_resolution_levels[3];  // 1, 1, 4
extern int evaluation_levels[3];          // boxes and wireframes: 1, 1, 20
extern float surface_modelling_value;     // -1.0
extern int curve_surface_switch;          // 1
extern float exchange_tolerance_a;        // 0.1
extern float exchange_tolerance_b;        // 0.1
// The core's prefix text ("RV").
extern const char* core_prefix_text;
// Sub-folder name of model paths; empty for none.
extern std::string model_path_subfolder;
extern int query_journal_switch;  // 0 = off

// True once core_defaults_init has run.
extern bool core_defaults_initialized;

// Writes every start value, reserves the core's buffers (only those that are
// missing: a buffer that exists keeps its contents' home and its size), puts
// a fresh ROOT in model_buffer and runs the start hooks.
void core_defaults_init();

// The 2D windows that a repeated model block set-up keeps.
struct CoreViewWindows {
  float world[4];
  float device[4];
  float pane_world[CORE_PANE_COUNT][4];
  float pane_device[CORE_PANE_COUNT][4];
};
CoreViewWindows core_view_windows_save();
void core_view_windows_restore(const CoreViewWindows& w);

// Light symbol positions kept per pane (the camera and 19 lights).
constexpr int kSceneLightSymbols = 20;

// The view state that the view keeps current for the projection and window
// fitting routines. The panes' windows and viewport boxes are
// core_pane_world_window and core_pane_device_window (1-4 the four panes).
struct CoreViewState {
  int mirror = 0;             // mirror the view in x and y
  int fit_enabled = 1;        // window fitting is off while 0
  int depth_cue = 0;          // projected children get depth values
  int scene_layout = 0;       // four panes showing the scene from four directions
  int scene_layout_busy = 0;  // nesting guard of the scene layout's fitting
  int current_pane = 0;       // 0 none, 1-4
  int pane_filter = 0;        // 0 all panes, else the one pane fitted
  int half_window = 0;
  int box_mid_lines = 0;      // box wireframes get all three middle sections
  // View direction (target toward eye) of panes 1-4, at [1..4].
  float pane_direction[CORE_PANE_COUNT][3] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}};
  float last_fit[2][2] = {{0, 0}, {0, 0}};  // two corners of the last fitted window
  float zoom_window[4] = {0, 0, 0, 0};      // kept by the zoom-in window
  // The scene layout's split point, which divides the view into the four
  // panes, and per pane the 2D symbol position of light i (0 the camera).
  float split_point[2] = {0, 0};
  float light_symbol[CORE_PANE_COUNT][kSceneLightSymbols][2] = {};
};
CoreViewState& core_view_state();

// Test support: back to the state before the first core_defaults_init.
void core_defaults_reset();
