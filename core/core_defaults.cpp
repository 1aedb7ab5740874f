// STUB: placeholder until the core defaults land; replaced whole by its owner.
#include "core/core_defaults.h"

float core_view_vector[3] = {1500, 800, 500};
float core_world_window[4] = {-1000, -1000, 1000, 1000};
float view_vector_a[3] = {1500, 800, 500};
float view_vector_b[3] = {1500, 800, 500};

void core_defaults_init() {}
