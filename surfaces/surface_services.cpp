#include "surfaces/surface_services.h"

int triangulate_surface_to_facets(const int32_t*, const int32_t*, double, double, RecordBuffer*) {
  return 0;
}

int add_param_rect_trim(int, int, int32_t**, int, RecordBuffer*) { return 0; }
