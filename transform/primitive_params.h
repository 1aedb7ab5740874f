// The stored parameters of the primitive shapes: one block per shape, the
// primitive type the dialog shows and creates, and create_primitive, which
// builds a shape from its block (transform/primitive_shells.h). The
// "Create faceted" choice is get_primitive_faceted / set_primitive_faceted
// (transform/transform_values.h), set at start-up by
// set_primitive_faceted_by_edition. Nothing here is saved between runs.
#pragma once

#include <cstdint>

// Placement: 0 the position is the shape's low end (plane and box: minimum
// corner; sphere: lowest point; cylinder and cone: base centre), 1 its
// centre, 2 its high end (cone: the apex). Directions: see make_*_shell.
struct PlaneParams {
  double x_length = 2.0, y_length = 2.0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t placement = 1;
  int32_t reserved = 0;
};
struct BoxParams {
  double x_length = 2.0, y_length = 2.0, z_length = 2.0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t placement = 1;
  int32_t hollow = 0;
  double wall = 0.1;
};
struct SphereParams {
  double radius = 1.0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t placement = 1;
  int32_t hollow = 0;
  double wall = 0.1;
};
struct CylinderParams {
  double height = 2.0, radius = 1.0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t placement = 1;
  int32_t direction = 2;  // Z
  int32_t hollow = 0;
  int32_t reserved = 0;
  double wall = 0.1;
};
struct ConeParams {
  double height = 1.0, radius = 1.0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t placement = 1;
  int32_t direction = 4;  // "- Z"
  int32_t hollow = 0;
  int32_t reserved = 0;
  double wall = 0.1;
};
struct TorusParams {
  double inner_radius = 1.0, outer_radius = 2.0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t placement = 1;
  int32_t direction = 2;  // Z
  int32_t hollow = 0;
  int32_t reserved = 0;
  double wall = 0.1;
};
static_assert(sizeof(PlaneParams) == 48 && sizeof(BoxParams) == 64 && sizeof(SphereParams) == 48 &&
              sizeof(CylinderParams) == 64 && sizeof(ConeParams) == 64 && sizeof(TorusParams) == 64);

// Primitive types.
constexpr int kPrimitivePlane = 0, kPrimitiveBox = 1, kPrimitiveSphere = 2, kPrimitiveCylinder = 3,
              kPrimitiveCone = 4, kPrimitiveTorus = 5;

void get_plane_params(PlaneParams* out);
void get_box_params(BoxParams* out);
void get_sphere_params(SphereParams* out);
void get_cylinder_params(CylinderParams* out);
void get_cone_params(ConeParams* out);
void get_torus_params(TorusParams* out);
// Store the block; 1.
int set_plane_params(const PlaneParams& p);
int set_box_params(const BoxParams& p);
int set_sphere_params(const SphereParams& p);
int set_cylinder_params(const CylinderParams& p);
int set_cone_params(const ConeParams& p);
int set_torus_params(const TorusParams& p);

int get_primitive_type();
void set_primitive_type(int type);

// Builds the primitive of the type (0 plane .. 5 torus) from its stored block
// with the two options (faceted, merged into the triangle model); any other
// type does nothing.
void create_primitive(int type, int faceted, int triangle_model);

// A faceted box or cylinder from the block given, the stored block kept: the
// new outer shell (the current object), or null when none was made.
int32_t* create_box_primitive(const BoxParams& p);
int32_t* create_cylinder_primitive(const CylinderParams& p);

// Back to the start values (blocks and type).
void primitive_params_reset();
