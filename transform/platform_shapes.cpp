#include "transform/platform_shapes.h"

#include "core/alloc.h"
#include "core/entity.h"
#include "core/tree_edit.h"
#include "model/ops/transform_hooks.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"

int32_t* platform_group_create(const char* name) {
  return append_shape_group(name ? name : "", mesh_op_colours().connector, kPlatformDrawFlags);
}

int32_t* platform_shape_create(int shape, const float v[6]) {
  int32_t* shell = nullptr;
  if (shape == 0) {
    BoxParams b;
    get_box_params(&b);
    b.x_length = v[3] - v[0], b.y_length = v[4] - v[1], b.z_length = v[5] - v[2];
    b.x = v[0], b.y = v[1], b.z = v[2];
    b.placement = 0;
    b.hollow = 0;
    shell = create_box_primitive(b);
  } else if (shape == 1) {
    CylinderParams c;
    get_cylinder_params(&c);
    c.height = v[3];
    c.radius = v[4];
    c.x = v[0], c.y = v[1], c.z = static_cast<double>(v[2]) + v[3] / 2.0;
    c.placement = 1;
    c.direction = 2;
    c.hollow = 0;
    shell = create_cylinder_primitive(c);
  }
  if (!shell) return nullptr;
  entity_set_color(shell, mesh_op_colours().connector);
  entity_set_draw_flags(shell, 0, kPlatformDrawFlags);
  entity_set_kind(shell, shape == 0 ? kPlatformBoxKind : kPlatformCylinderKind);
  return find_parent_record(shell, model_buffer);
}
