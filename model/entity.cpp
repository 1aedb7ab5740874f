// STUB: placeholder until entity colours land; replaced whole by its owner.
#include "model/entity.h"

int entity_get_color(const int32_t*, float rgb[3]) { rgb[0] = 1; rgb[1] = 0.5f; rgb[2] = 1; return 0; }
int entity_set_color(int32_t*, const float*) { return 1; }
int entity_get_draw_flags(const int32_t*, int) { return 1; }
int entity_set_kind(int32_t*, int32_t) { return 1; }
bool is_curve_object_kind(const int32_t*) { return false; }
