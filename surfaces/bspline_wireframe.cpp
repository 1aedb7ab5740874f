#include "surfaces/bspline_wireframe.h"

int bspline_surface_wireframe(const int32_t* /*surface*/, int /*lines_across_rows*/,
                              int /*lines_along_rows*/, int /*steps*/,
                              const int32_t* /*trim_group*/, const int32_t* /*extra_curves*/,
                              int32_t* /*out*/, std::size_t /*capacity*/) {
  return -1;
}
