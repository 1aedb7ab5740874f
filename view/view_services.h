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
// A callback that does nothing.
void noop_callback();
