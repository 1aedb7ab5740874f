// Model size and the mesh kernel's point tolerance.
#pragma once

#include <cstdint>

// Point tolerance of the mesh kernel: 1e-6 until set_model_size_tolerance runs.
extern float& point_tolerance;  // mesh_kernel().point_tolerance (kernel_values.h)
// Largest side of the model's bounding box (100 when it had none).
extern float& model_size;  // mesh_kernel().model_size

// model_size = largest side of the record's box (100 when none); point_tolerance
// = model_size / 1e6, raised to 1e-5 when not above it. Answers 1 when the
// record had a box, else 0. A null record counts as one without a box.
int set_model_size_tolerance(int32_t* model);
// The same over the box of all the records (null entries skipped): one scale
// for models checked together, whichever way they are split.
int set_models_size_tolerance(int32_t* const* models, int count);
// The same, a record holding meshes measured by their triangles' corners: the
// cached boxes of the faces a Verify makes are widened by the tolerance, and a
// size taken from them would grow at each run.
int set_model_mesh_size_tolerance(int32_t* model);
int set_models_mesh_size_tolerance(int32_t* const* models, int count);
// The same rule for a model size known otherwise (a mesh's box).
void set_size_tolerance(float size);

// Tests: these two back to their start values.
void tolerance_state_reset();
