// The display tolerance of a model: what the views and the drawing code
// tessellate its surfaces to.
#pragma once

#include <cstdint>

// The largest box side of the entity's model (200 without a box) / 400,
// times 4 at shading accuracy 0 and 0.25 at 2, for a model or an object of
// the model buffer. 1; 0 with nothing written for a ROOT or another record.
int model_display_tolerance(const int32_t* entity, int shading_accuracy, float* tolerance);
