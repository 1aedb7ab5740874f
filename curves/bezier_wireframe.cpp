#include "curves/bezier_wireframe.h"

#include "core/records.h"

int bezier_surface_wireframe(const int32_t* surface, int steps_rows, int steps_columns,
                             int trim_steps, const int32_t* trim_set, const int32_t* unused,
                             int32_t* out, std::size_t capacity) {
  const std::size_t header = static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3));
  if (!out || capacity < header) return 0;
  init_record(out, NODE, INTERSET3);
  return 1;
}
