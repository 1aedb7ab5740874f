#include "curves/bezier_wireframe.h"

int bezier_surface_wireframe(const int32_t* /*surface*/, int /*steps_rows*/,
                             int /*steps_columns*/, int /*trim_steps*/,
                             const int32_t* /*trim_set*/, const int32_t* /*unused*/,
                             int32_t* /*out*/, std::size_t /*capacity*/) {
  return -1;
}
