// The sweep state the section sets, the moving frame, the sweeps, the
// silhouettes and Build share between calls. One program-wide context, back
// to its start values with sweep_context_reset.
#pragma once

#include <array>

struct SweepContext {
  static constexpr int kSectionNumbers = 1000;  // section numbers 0..999

  // Moving frame: the normal and binormal of the last placed section.
  std::array<float, 3> frame_normal{0, 0, 0};
  std::array<float, 3> frame_binormal{0, 0, 0};
  // 1: blended sections are sized by their boxes; 0: by their scale values.
  int section_size_mode = 0;
  // Centres taken off the sections before a sweep, by section number.
  std::array<float, kSectionNumbers> section_centre_x{};
  std::array<float, kSectionNumbers> section_centre_y{};
  // Build's pipe scale (the radius of the pipe section without a section set).
  float pipe_scale = 1.0f;
  // Silhouettes: the view axis (1 X, 2 Y, 3 Z) kept between runs, the axis
  // the sections travel along (0: none) and the end condition across rows
  // (2 closed, 1 clamped, 0 other) of the last computation.
  int silhouette_view_axis = 1;
  int silhouette_travel_axis = 0;
  int silhouette_rows_end = 0;
};

extern SweepContext g_sweep_context;
inline SweepContext& sweep_context() { return g_sweep_context; }

// Back to the start values.
void sweep_context_reset();
