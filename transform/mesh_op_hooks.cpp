#include "transform/mesh_op_hooks.h"

#include "model/ops/transform_hooks.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"

namespace {

int move_by(const float v[3]) { return move_selection(v[0], v[1], v[2], 0, 0); }

int rotate_by(float degrees, const float axis[3]) {
  return rotate_selection(degrees, 0, axis, 0, 0, 1);
}

int fixpoint(const double p[3]) { return set_object_fixpoint(p[0], p[1], p[2], 0); }

// A faceted shell from the type's stored block, which is put back afterwards.
template <class Params, class Fill>
int32_t* make_with(void (*get)(Params*), int (*set)(const Params&), int type, Fill&& fill) {
  Params saved;
  get(&saved);
  Params p = saved;
  fill(p);
  p.hollow = 0;
  set(p);
  create_primitive(type, 1, 0);
  set(saved);
  return last_primitive_shell();
}

int32_t* pin_shell(const PinPrimitive& pin) {
  const double* at = pin.position;
  switch (pin.type) {
    case kPrimitiveSphere:
      return make_with(get_sphere_params, set_sphere_params, kPrimitiveSphere, [&](SphereParams& p) {
        p.radius = pin.radius;
        p.x = at[0], p.y = at[1], p.z = at[2];
        p.placement = 1;
      });
    case kPrimitiveCylinder:
      return make_with(get_cylinder_params, set_cylinder_params, kPrimitiveCylinder,
                       [&](CylinderParams& p) {
                         p.height = pin.length;
                         p.radius = pin.radius;
                         p.x = at[0], p.y = at[1], p.z = at[2];
                         p.placement = 1;
                         p.direction = 2;
                       });
    case kPrimitiveCone:
      return make_with(get_cone_params, set_cone_params, kPrimitiveCone, [&](ConeParams& p) {
        p.height = pin.length;
        p.radius = pin.radius;
        p.x = at[0], p.y = at[1], p.z = at[2];
        p.placement = 1;
        p.direction = 5;
      });
    default: return nullptr;
  }
}

}  // namespace

void install_mesh_op_transform_hooks() {
  TransformHooks& h = transform_hooks();
  h.move_selection_by = move_by;
  h.rotate_selection = rotate_by;
  h.create_pin_primitive = pin_shell;
  h.set_object_fixpoint = fixpoint;
}
