// Conversion of VRML shapes into records of the VRML list: face sets into
// triangles of a triangle model (an ICKTXT object with one ICSURF per face
// set), Box, Sphere, Cylinder and Cone into PRIMIT records copied from the
// primitive files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class QvTraversalState;
class QvIndexedFaceSet;
class QvBox;
class QvSphere;
class QvCylinder;
class QvCone;

// What one face set gives the conversion.
struct VrmlFaceSetInput {
  std::span<const float> points;       // x, y, z per point
  std::span<const int32_t> coord_index;  // faces separated by -1
  std::span<const float> colours;      // r, g, b per colour
  std::span<const int32_t> colour_index;
  std::span<const float> tex_points;   // s, t per point
  std::span<const int32_t> tex_index;
  std::string texture;                 // file name, empty for none
  std::string material;                // material name, empty for none
  bool colour_per_vertex = true;
  bool convex = true;
};

// Collects the face set's input from the state and converts it (nothing
// without coordinates in force).
void vrml_face_set_node_to_model(QvIndexedFaceSet& node, QvTraversalState& state);
// 1 when the face set was converted. Throws VrmlMemoryEnd when memory runs out.
int vrml_face_set_to_model(const VrmlFaceSetInput& in);

// The automatic texture projection: the s axis is the axis of the largest
// extent of the points, t the larger of the other two (ties to the earlier
// axis); both coordinates are divided by the largest extent.
struct VrmlTextureAxes {
  int s_axis = 0;
  int t_axis = 1;
  float s_min = 0;
  float t_min = 0;
  float extent = 0;
};
VrmlTextureAxes vrml_auto_texture_axes(std::span<const float> points);

void vrml_primitive_node_to_model(QvBox& node, QvTraversalState& state);
void vrml_primitive_node_to_model(QvSphere& node, QvTraversalState& state);
void vrml_primitive_node_to_model(QvCylinder& node, QvTraversalState& state);
void vrml_primitive_node_to_model(QvCone& node, QvTraversalState& state);

void vrml_box_to_model(const float size[3], const std::string& texture, const std::string& material);
void vrml_sphere_to_model(float radius, const std::string& texture, const std::string& material);
void vrml_cylinder_to_model(bool bottom, float height, float radius, bool side, bool top,
                            const std::string& texture, const std::string& material);
void vrml_cone_to_model(float bottom_radius, float height, bool side, bool bottom,
                        const std::string& texture, const std::string& material);
