// Start values of the core's program-wide state.
#pragma once

// New ROOT records copy these into header words 15-17 and 18-21.
extern float core_view_vector[3];
extern float core_world_window[4];  // min x, min y, max x, max y
// The two program-wide view vectors, copies of the model's view vector.
extern float view_vector_a[3];
extern float view_vector_b[3];

void core_defaults_init();
