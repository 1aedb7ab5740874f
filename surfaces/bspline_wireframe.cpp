#include "surfaces/bspline_wireframe.h"

#include "core/records.h"

int bspline_surface_wireframe(const int32_t* surface, int lines_across_rows,
                              int lines_along_rows, int steps, const int32_t* trim_group,
                              const int32_t* extra_curves, int32_t* out, std::size_t capacity) {
  const std::size_t header = static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3));
  if (!out || capacity < header) return 0;
  init_record(out, NODE, INTERSET3);
  return 1;
}
