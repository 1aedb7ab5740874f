#include "curves/curve_services.h"

int join_open_curves(int32_t*, int32_t*) { return 0; }

int thin_polyline_3d(const int32_t*, double, int, double, int, int32_t*) { return 0; }
