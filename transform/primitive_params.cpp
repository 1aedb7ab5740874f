#include "transform/primitive_params.h"

#include "transform/primitive_shells.h"

namespace {

struct PrimitiveStore {
  PlaneParams plane;
  BoxParams box;
  SphereParams sphere;
  CylinderParams cylinder;
  ConeParams cone;
  TorusParams torus;
  int type = kPrimitivePlane;
};
PrimitiveStore g_store;

}  // namespace

void get_plane_params(PlaneParams* out) { *out = g_store.plane; }
void get_box_params(BoxParams* out) { *out = g_store.box; }
void get_sphere_params(SphereParams* out) { *out = g_store.sphere; }
void get_cylinder_params(CylinderParams* out) { *out = g_store.cylinder; }
void get_cone_params(ConeParams* out) { *out = g_store.cone; }
void get_torus_params(TorusParams* out) { *out = g_store.torus; }

int set_plane_params(const PlaneParams& p) { return g_store.plane = p, 1; }
int set_box_params(const BoxParams& p) { return g_store.box = p, 1; }
int set_sphere_params(const SphereParams& p) { return g_store.sphere = p, 1; }
int set_cylinder_params(const CylinderParams& p) { return g_store.cylinder = p, 1; }
int set_cone_params(const ConeParams& p) { return g_store.cone = p, 1; }
int set_torus_params(const TorusParams& p) { return g_store.torus = p, 1; }

int get_primitive_type() { return g_store.type; }
void set_primitive_type(int type) { g_store.type = type; }

void create_primitive(int type, int faceted, int triangle_model) {
  const PrimitiveStore& s = g_store;
  switch (type) {
    case kPrimitivePlane: {
      const PlaneParams& p = s.plane;
      make_plane_shell(p.x_length, p.y_length, p.x, p.y, p.z, p.placement, p.reserved, faceted, triangle_model);
      break;
    }
    case kPrimitiveBox: {
      const BoxParams& p = s.box;
      make_box_shell(p.x_length, p.y_length, p.z_length, p.x, p.y, p.z, p.placement, p.hollow, p.wall, faceted,
                     triangle_model);
      break;
    }
    case kPrimitiveSphere: {
      const SphereParams& p = s.sphere;
      make_sphere_shell(p.radius, p.x, p.y, p.z, p.placement, p.hollow, p.wall, faceted, triangle_model);
      break;
    }
    case kPrimitiveCylinder: {
      const CylinderParams& p = s.cylinder;
      make_cylinder_shell(p.height, p.radius, p.x, p.y, p.z, p.placement, p.direction, p.hollow, p.reserved,
                          p.wall, faceted, triangle_model);
      break;
    }
    case kPrimitiveCone: {
      const ConeParams& p = s.cone;
      make_cone_shell(p.height, p.radius, p.x, p.y, p.z, p.placement, p.direction, p.hollow, p.reserved, p.wall,
                      faceted, triangle_model);
      break;
    }
    case kPrimitiveTorus: {
      const TorusParams& p = s.torus;
      make_torus_shell(p.inner_radius, p.outer_radius, p.x, p.y, p.z, p.placement, p.direction, p.hollow,
                       p.reserved, p.wall, faceted, triangle_model);
      break;
    }
    default: break;
  }
}

int32_t* create_box_primitive(const BoxParams& p) {
  const BoxParams saved = g_store.box;
  g_store.box = p;
  create_primitive(kPrimitiveBox, 1, 0);
  g_store.box = saved;
  return last_primitive_shell();
}

int32_t* create_cylinder_primitive(const CylinderParams& p) {
  const CylinderParams saved = g_store.cylinder;
  g_store.cylinder = p;
  create_primitive(kPrimitiveCylinder, 1, 0);
  g_store.cylinder = saved;
  return last_primitive_shell();
}

void primitive_params_reset() { g_store = PrimitiveStore{}; }
