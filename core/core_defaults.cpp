#include "core/core_defaults.h"


#include <cstdio>
#include <cstring>

#include "core/msgout.h"
#include "core/plot_view.h"
#include "core/records.h"
#include "core/wireframe_settings.h"

float core_view_vector[3] = {1500, 800, 500};
float core_world_window[4] = {-1000, -1000, 1000, 1000};
float view_vector_a[3] = {1500, 800, 500};
float view_vector_b[3] = {1500, 800, 500};
float core_device_window[4] = {0, 0, 800, 800};
float core_pane_world_window[CORE_PANE_COUNT][4] = {{-1000, -1000, 1000, 1000},
                                                    {-1000, -1000, 1000, 1000},
                                                    {-1000, -1000, 1000, 1000},
                                                    {-1000, -1000, 1000, 1000},
                                                    {-1000, -1000, 1000, 1000}};
float core_pane_device_window[CORE_PANE_COUNT][4] = {
    {0, 0, 800, 800}, {0, 0, 800, 800}, {0, 0, 800, 800}, {0, 0, 800, 800}, {0, 0, 800, 800}};
float core_pane_half_size[CORE_PANE_COUNT][2] = {{400, 400}, {400, 400}, {400, 400}, {400, 400}, {400, 400}};
float core_frame_axes[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
float core_transform_2d[6] = {1, 0, 0, 0, 1, 0};
float core_transform_3d[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

int display_resolution_levels[3] = {1, 1, 4};
int evaluation_levels[3] = {1, 1, 20};
float surface_modelling_value = -1.0f;
int curve_surface_switch = 1;
float exchange_tolerance_a = 0.1f;
float exchange_tolerance_b = 0.1f;
const char* core_prefix_text = "RV";
std::string model_path_subfolder;
int query_journal_switch = 0;

bool core_defaults_initialized = false;

namespace {

constexpr float kViewVector[3] = {1500, 800, 500};
constexpr float kFrameAxes[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

void set_view_defaults() {
  plot_view_defaults(core_device_window, core_world_window);
  std::memcpy(core_view_vector, kViewVector, sizeof kViewVector);
  std::memcpy(view_vector_a, core_view_vector, sizeof view_vector_a);
  std::memcpy(view_vector_b, core_view_vector, sizeof view_vector_b);
  for (int i = 0; i < CORE_PANE_COUNT; ++i) {
    std::memcpy(core_pane_world_window[i], core_world_window, sizeof core_world_window);
    std::memcpy(core_pane_device_window[i], core_device_window, sizeof core_device_window);
  }
  std::memcpy(core_frame_axes, kFrameAxes, sizeof kFrameAxes);
  const float half_w = (core_device_window[2] - core_device_window[0]) / 2;
  const float half_h = (core_device_window[3] - core_device_window[1]) / 2;
  for (auto& h : core_pane_half_size) {
    h[0] = half_w;
    h[1] = half_h;
  }
}

// Identity values written here directly; the transform module's
// set_identity_2x3/set_identity_3x4 give the same.
void set_identity_transforms() {
  static constexpr float kId2[6] = {1, 0, 0, 0, 1, 0};
  static constexpr float kId3[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::memcpy(core_transform_2d, kId2, sizeof kId2);
  std::memcpy(core_transform_3d, kId3, sizeof kId3);
}

void set_levels_and_switches() {
  display_resolution_levels[0] = 1;
  display_resolution_levels[1] = 1;
  display_resolution_levels[2] = 4;
  evaluation_levels[0] = 1;
  evaluation_levels[1] = 1;
  evaluation_levels[2] = 20;
  surface_modelling_value = -1.0f;
  curve_surface_switch = 1;
  exchange_tolerance_a = 0.1f;
  exchange_tolerance_b = 0.1f;
  error_report_start_flag = 1;
  model_path_subfolder.clear();
  query_journal_switch = 0;
  wireframe_settings_reset();
}

// Default size for each buffer that is still to be reserved.
void set_buffer_sizes() {
  if (!model_buffer && fixed_arena_megabytes <= 0) model_buffer_capacity = kModelBufferMinWords;
  if (!work_buffer && fixed_arena_megabytes <= 0) work_buffer_capacity = kWorkBufferMinWords;
  if (!surface_buffer_a) surface_buffer_a_size = kSurfaceBufferWords;
  if (!surface_buffer_b) surface_buffer_b_size = kSurfaceBufferWords;
  if (!evaluation_buffer) evaluation_buffer_size = kEvaluationBufferWords;
}

void reserve_buffers() {
  if (fixed_arena_megabytes > 0) {
    if (!model_buffer || !work_buffer) {
      preallocate_fixed_arenas();
      std::fprintf(stderr, "\nallocated 2 x %d Mb of memory space ..", fixed_arena_megabytes);
      std::fflush(stderr);
    }
  } else {
    if (!model_buffer) model_buffer = init_model_arena(model_buffer_capacity);
    if (!work_buffer) work_buffer = alloc_words(work_buffer_capacity);
  }
  if (!drawing_list_buffer) {
    drawing_list_capacity = kDrawingListWords;
    drawing_list_buffer = alloc_words(drawing_list_capacity);
  }
  drawing_list_fill = 0;
  init_record(drawing_list_buffer, NODE, DRAWING);
  if (!surface_buffer_a) surface_buffer_a = alloc_words(surface_buffer_a_size);
  if (!surface_buffer_b) surface_buffer_b = alloc_words(surface_buffer_b_size);
  if (!evaluation_buffer) evaluation_buffer = alloc_words(evaluation_buffer_size + 100);
}

}  // namespace

void core_defaults_init() {
  set_view_defaults();
  set_identity_transforms();
  set_levels_and_switches();
  set_buffer_sizes();
  reserve_buffers();
  if (model_buffer) init_record(model_buffer, NODE, ROOT);
  core_prefix_text = "RV";
  core_start_hooks();
  core_defaults_initialized = true;
}

CoreViewWindows core_view_windows_save() {
  CoreViewWindows w{};
  std::memcpy(w.world, core_world_window, sizeof w.world);
  std::memcpy(w.device, core_device_window, sizeof w.device);
  std::memcpy(w.pane_world, core_pane_world_window, sizeof w.pane_world);
  std::memcpy(w.pane_device, core_pane_device_window, sizeof w.pane_device);
  return w;
}

void core_view_windows_restore(const CoreViewWindows& w) {
  std::memcpy(core_world_window, w.world, sizeof w.world);
  std::memcpy(core_device_window, w.device, sizeof w.device);
  std::memcpy(core_pane_world_window, w.pane_world, sizeof w.pane_world);
  std::memcpy(core_pane_device_window, w.pane_device, sizeof w.pane_device);
}

CoreViewState& core_view_state() {
  static CoreViewState state;
  return state;
}

void core_defaults_reset() {
  core_view_state() = CoreViewState{};
  set_view_defaults();
  set_identity_transforms();
  set_levels_and_switches();
  core_prefix_text = "RV";
  core_defaults_initialized = false;
}
