#include "mesh/tolerance.h"

#include <algorithm>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/kept_walks.h"
#include "mesh/kernel_values.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"

float& point_tolerance = g_mesh_kernel.point_tolerance;
float& model_size = g_mesh_kernel.model_size;

int set_model_size_tolerance(int32_t* model) { return set_models_size_tolerance(&model, 1); }
int set_model_mesh_size_tolerance(int32_t* model) {
  return set_models_mesh_size_tolerance(&model, 1);
}

namespace {

void join_box(float box[6], const float other[6]) {
  for (int k = 0; k < 3; ++k) {
    box[k] = std::min(box[k], other[k]);
    box[k + 3] = std::max(box[k + 3], other[k + 3]);
  }
}

// Adds the corners of every triangle of the meshes in rec (itself one or its
// descendants) to box; answers whether there was one.
bool add_mesh_corners(int32_t* rec, float box[6]) {
  if (rec_subtype(rec) == ICKTXT) {
    MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(rec));
    if (!ctx || !ctx->tree) return false;
    const TreeReadOnlyWalk reads(ctx);
    struct Corners {
      float box[6];
      bool any;
    };
    Corners none{{}, false};
    box_init_empty(none.box);
    const Corners all = tree_reduce_triangles(
        ctx, none,
        [](Corners& acc, TopoTriangle* t) {
          if (!t->v[0] || !t->v[1] || !t->v[2]) return;
          box_add_toptri(t, acc.box);
          acc.any = true;
        },
        [](Corners a, const Corners& b) {
          join_box(a.box, b.box);
          a.any = a.any || b.any;
          return a;
        });
    if (all.any) join_box(box, all.box);
    return all.any;
  }
  if (rec_listtype(rec) != NODE) return false;
  bool any = false;
  rec_for_each_child(rec, [&](int32_t* c) {
    any = add_mesh_corners(c, box) || any;
    return true;
  });
  return any;
}

// The box of the records (null entries skipped); with by_corners a record
// holding meshes is measured by their triangles' corners.
bool models_box(int32_t* const* models, int count, bool by_corners, float all[6]) {
  bool have = false;
  for (int i = 0; models && i < count; ++i) {
    float box[6];
    if (!models[i]) continue;
    box_init_empty(box);
    if (!(by_corners && add_mesh_corners(models[i], box)) && !get_record_bbox3d(models[i], box, 0))
      continue;
    for (int k = 0; k < 3; ++k) {
      all[k] = have && all[k] < box[k] ? all[k] : box[k];
      all[k + 3] = have && all[k + 3] > box[k + 3] ? all[k + 3] : box[k + 3];
    }
    have = true;
  }
  return have;
}

int set_tolerance_of_box(bool have, const float all[6]) {
  float size = 100.0f;
  if (have) {
    float dx = all[3] - all[0], dy = all[4] - all[1], dz = all[5] - all[2];
    float xy = dx > dy ? dx : dy;
    size = xy > dz ? xy : dz;
  }
  set_size_tolerance(size);
  return have ? 1 : 0;
}

}  // namespace

int set_models_size_tolerance(int32_t* const* models, int count) {
  float all[6] = {0, 0, 0, 0, 0, 0};
  return set_tolerance_of_box(models_box(models, count, false, all), all);
}

int set_models_mesh_size_tolerance(int32_t* const* models, int count) {
  float all[6] = {0, 0, 0, 0, 0, 0};
  return set_tolerance_of_box(models_box(models, count, true, all), all);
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
