#include "mesh/tolerance.h"

#include "core/geometry.h"
#include "mesh/kernel_values.h"

float& point_tolerance = g_mesh_kernel.point_tolerance;
float& model_size = g_mesh_kernel.model_size;

int set_model_size_tolerance(int32_t* model) { return set_models_size_tolerance(&model, 1); }

int set_models_size_tolerance(int32_t* const* models, int count) {
  float all[6] = {0, 0, 0, 0, 0, 0};
  bool have = false;
  for (int i = 0; models && i < count; ++i) {
    float box[6];
    if (!models[i] || !get_record_bbox3d(models[i], box, 0)) continue;
    for (int k = 0; k < 3; ++k) {
      all[k] = have && all[k] < box[k] ? all[k] : box[k];
      all[k + 3] = have && all[k + 3] > box[k + 3] ? all[k + 3] : box[k + 3];
    }
    have = true;
  }
  float size = 100.0f;
  if (have) {
    float dx = all[3] - all[0], dy = all[4] - all[1], dz = all[5] - all[2];
    float xy = dx > dy ? dx : dy;
    size = xy > dz ? xy : dz;
  }
  set_size_tolerance(size);
  return have ? 1 : 0;
}

void set_size_tolerance(float size) {
  model_size = size;
  float tol = size / 1000000.0f;
  if (!(tol > 0.00001f)) tol = 0.00001f;
  point_tolerance = tol;
}

void tolerance_state_reset() {
  const MeshKernelState start;
  point_tolerance = start.point_tolerance;
  model_size = start.model_size;
}
