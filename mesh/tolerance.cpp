#include "mesh/tolerance.h"

#include "core/geometry.h"
#include "mesh/kernel_values.h"

float& point_tolerance = g_mesh_kernel.point_tolerance;
float& model_size = g_mesh_kernel.model_size;

int set_model_size_tolerance(int32_t* model) {
  float box[6];
  bool have = model != nullptr && get_record_bbox3d(model, box, 0);
  float size = 100.0f;
  if (have) {
    float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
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
