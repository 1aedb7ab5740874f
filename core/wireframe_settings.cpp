#include "core/wireframe_settings.h"

namespace {

constexpr int kBoxModeOn = 9999;
constexpr int kBoxModeLineLimit = 6;

WireframeSettings g_settings;

}  // namespace

WireframeSettings& wireframe_settings() { return g_settings; }

void wireframe_settings_reset() { g_settings = WireframeSettings{}; }

int32_t* curve_scratch_record(std::size_t words) {
  std::vector<int32_t>& s = g_settings.curve_scratch_record;
  if (s.size() < words) s.resize(words, 0);
  return s.data();
}

void box_mode_line_limit(const float* /*view*/, int* line_limit) {
  if (g_settings.surface_box_mode == kBoxModeOn) *line_limit = kBoxModeLineLimit;
}

void reduce_wireframe_steps(const int32_t* /*curve*/, int* /*steps*/) {}

SurfaceBoxModeScope::SurfaceBoxModeScope()
    : line_limit_(g_settings.wireframe_line_limit),
      show_trims_(g_settings.wireframe_show_trims),
      show_texture_(g_settings.wireframe_show_texture_curves),
      box_mode_(g_settings.surface_box_mode) {
  g_settings.surface_box_mode = kBoxModeOn;
}

SurfaceBoxModeScope::~SurfaceBoxModeScope() {
  g_settings.wireframe_line_limit = line_limit_;
  g_settings.wireframe_show_trims = show_trims_;
  g_settings.wireframe_show_texture_curves = show_texture_;
  g_settings.surface_box_mode = box_mode_;
}
