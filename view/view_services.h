// Services of the model drawing code that need no window: the model's word
// buffers, the material lookup and the temporary display set. The texture
// record of an INTER curve is entity_texture_record of model/entity_kinds.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/finders.h"  // find_material_by_name

// Releases the model, work and scratch word buffers of the core.
void release_model_buffers();
// Adds a curve of the model buffer to the temporary display set (kept
// across record deletions); 1, or 0 for a record outside the model.
int add_curve_to_temp_set(const int32_t* curve);
std::size_t temp_set_count();
// The set's curve at index i, null when it was deleted meanwhile.
int32_t* temp_set_curve(std::size_t i);
void temp_set_clear();
// The set's draw mode (0 not drawn, 1 normal, 8 section markers; 1 after a
// curve was added) and keep flag.
int temp_set_draw_mode();
int temp_set_keep();
// The model's display tolerance: its largest box side (200 without a box)
// / 400, times 4 at shading accuracy 0 and 0.25 at 2, for a model or an
// object of the model buffer. 1; 0 for a ROOT or another record.
int view_model_get_box(const int32_t* entity, float* tolerance);
// Marker points: at most 497 are held; add answers 0 when full, else 1.
int view_marker_point_add(const float p[3]);
void view_marker_points_clear();
std::size_t view_marker_count();
// Marker i (x, y, z), null outside the held ones.
const float* view_marker_point(std::size_t i);
// Installs the view's drawing services in the shell services, with the
// active pane's view for the surface commands.
void install_view_drawing_services();
// A callback that does nothing.
void noop_callback();
