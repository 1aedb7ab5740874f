// Mesh texture projections: the u v values of a triangle model's triangles
// from a projection area's ProjectionBlock, planar (types 1 and 2) onto a
// reference plane within a frame, or cylindrical (type 10) about an axis
// parallel to the view's vertical.
#pragma once

#include <cstdint>

#include "texture/texture_projection.h"

// What the projections need of the 3D view, installed by the view; headless:
// identity pane matrices, eye at (0, 0, 1) looking at the origin.
struct TextureViewHooks {
  void (*world_to_view)(float m[12]) = nullptr;  // active pane, 3 x 4
  void (*view_to_world)(float m[12]) = nullptr;
  void (*camera_eye)(double out[3]) = nullptr;
  void (*camera_target)(double out[3]) = nullptr;
};
TextureViewHooks& texture_view_hooks();

// Reads the block of the method record into p.mesh (type 0 when the block is
// missing, of another type or its frame is degenerate).
void prepare_mesh_projection(TextureProjection& p, const int32_t* method_record);

// Asks for the cylinder state to be computed again at the next type-10
// triangle (set at start).
void set_cylinder_setup_flag();
// Computes the cylinder state now when a type-10 record asks for it: call
// before splitting triangles on several threads.
void prepare_texture_projections();

// Projects one triangle (positions and normals) for record p: its u v values
// and the local box (umin, vmin, umax, vmax). 0 when the record rejects or
// does not concern it.
int project_mesh_triangle(TextureProjection& p, const double position[3][3],
                          const double normal[3][3], double uv[3][2], double box[4]);
