#include "curves/curve_services.h"

int join_open_curves(int32_t*, int32_t*) { return 0; }
