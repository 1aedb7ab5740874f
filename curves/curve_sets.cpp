#include "curves/curve_sets.h"

int32_t* make_curve_set(int32_t*, int) { return nullptr; }
int curve_set_kind_of(const int32_t*) { return 0; }
int group_curve_set_hint(const int32_t*) { return 1; }
int curve_plane_of(int, const int32_t*) { return 3; }
