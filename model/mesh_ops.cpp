#include "model/mesh_ops.h"

#include <functional>

#include "core/alloc.h"
#include "core/records.h"

namespace {

bool inside_main_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

}  // namespace

// No mesh context can exist yet (the mesh kernel's context table is not part of
// this build): an ICSURF object's group never holds one, and no ICKTXT group has
// a context to free.
int release_mesh_topology(int32_t* rec) {
  if (!rec) return 1;
  if (rec_subtype(rec) == ICSURF && inside_main_model(rec) &&
      get_record_listdepth(rec) == LEVEL_OBJECT)
    return 0;
  return 1;
}

// Without mesh contexts no group can answer a box.
int mesh_subobject_bounds(const int32_t* rec, float lo[3], float hi[3]) {
  (void)rec;
  (void)lo;
  (void)hi;
  return 0;
}
