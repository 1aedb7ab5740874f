// Program-wide switches of the surface wireframes and the curve scratch record
// that the wireframe and trim-curve builders collect their points in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Start size of the curve scratch record, in words.
constexpr std::size_t curve_scratch_size = 30000;

struct WireframeSettings {
  int wireframe_line_limit = 20;          // iso-lines kept per direction; <= 0 keeps all
  int wireframe_show_trims = 1;           // map the trim loops onto the surface
  int wireframe_show_texture_curves = 1;  // map the texture-space curves too
  int surface_box_mode = 0;               // 9999 while boxes are measured
  std::vector<int32_t> curve_scratch_record = std::vector<int32_t>(curve_scratch_size, 0);
};

WireframeSettings& wireframe_settings();
// Every switch back to its start value; the scratch back to its start size.
void wireframe_settings_reset();

// The scratch record with room for at least `words` words (grown, never
// shrunk; earlier contents kept).
int32_t* curve_scratch_record(std::size_t words);

// Lowers the line limit to 6 while boxes are measured (surface_box_mode
// 9999); the view rectangle does not matter.
void box_mode_line_limit(const float view[4], int* line_limit);
// Points per span of an iso-curve's samples: left as they are.
void reduce_wireframe_steps(const int32_t* curve, int* steps);

// Sets surface_box_mode to 9999 for its lifetime and then puts every switch
// back as it was.
class SurfaceBoxModeScope {
 public:
  SurfaceBoxModeScope();
  ~SurfaceBoxModeScope();
  SurfaceBoxModeScope(const SurfaceBoxModeScope&) = delete;
  SurfaceBoxModeScope& operator=(const SurfaceBoxModeScope&) = delete;

 private:
  int line_limit_, show_trims_, show_texture_, box_mode_;
};
