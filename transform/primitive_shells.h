// The primitive shell builders: a unit shape read from the primitives folder
// (the torus built in code) scaled, placed, turned and moved by one matrix,
// added to a group of the model as a surface of subtype PRIMIT, or as
// triangles when faceted; a hollow shape gets a reversed inner shell inside
// it. Optionally the shells join their group's triangle model.
//
// Arguments: lengths, position (x, y, z), placement (0 low end, 1 centre, 2
// high end; the cone: 0 base centre, 1 centre, anything else the apex),
// direction, hollow and wall thickness as the parameter blocks hold them
// (transform/primitive_params.h); faceted and triangle_model are flags.
// Directions of the cylinder and torus: 0 along X, 1 along Y, 2 along Z, 3
// the user plane's normal (Z without a user plane). Of the cone, where its
// apex points: 0 -X, 1 +X, 2 -Y, 3 +Y, 4 -Z, 5 +Z, 6 and 7 by the user
// plane.
//
// A builder records its undo step first, then reports its failures with a
// message box and adds nothing: a primitive file that cannot be read, a wall
// too thick for the shape, a faceted shape that cannot be triangulated.
#pragma once

#include <cstdint>
#include <filesystem>

// Object kinds (header word 20): faceted plane .. torus, then the surfaces.
constexpr int32_t kKindFacetedPlane = 57;
constexpr int32_t kKindSurfacePlane = 63;
// Triangle status kind of the inner shells in the triangle model.
constexpr int32_t kInnerShellMark = 13;

// What the builders ask of the libraries above; null entries are skipped.
struct PrimitiveServices {
  // Records the undo step "Create Primitive".
  void (*record_undo)() = nullptr;
  // Hands a new shell to the document: model tree, selection, view fit.
  void (*add_to_model)(int32_t* rec) = nullptr;
  // The front colour of new shells (else 1, 0.5, 1).
  void (*front_colour)(float rgb[3]) = nullptr;
  // Reads a native model file into the work buffer: its top record, or null.
  int32_t* (*read_model_file)(const std::filesystem::path& path) = nullptr;
};
PrimitiveServices& primitive_services();
void primitive_services_reset();

// Appends to the model a GROUP named `name`, coloured `rgb`, with the draw
// flags given (header word 5's byte) and group word 20 set to 1, and makes it
// the current node (an empty model list gets its ROOT node first). The group,
// or null when the model has no room.
int32_t* append_shape_group(const char* name, const float rgb[3], int draw_flags);

// The outer shell the last builder added; null when it added nothing. Valid
// until the model changes again.
int32_t* last_primitive_shell();

void make_plane_shell(double x_length, double y_length, double x, double y, double z, int placement,
                      int reserved, int faceted, int triangle_model);
void make_box_shell(double x_length, double y_length, double z_length, double x, double y, double z,
                    int placement, int hollow, double wall, int faceted, int triangle_model);
void make_sphere_shell(double radius, double x, double y, double z, int placement, int hollow, double wall,
                       int faceted, int triangle_model);
void make_cylinder_shell(double height, double radius, double x, double y, double z, int placement,
                         int direction, int hollow, int reserved, double wall, int faceted, int triangle_model);
void make_cone_shell(double height, double radius, double x, double y, double z, int placement, int direction,
                     int hollow, int reserved, double wall, int faceted, int triangle_model);
// Placement is ignored: the position is the centre of the centre circle.
void make_torus_shell(double inner_radius, double outer_radius, double x, double y, double z, int placement,
                      int direction, int hollow, int reserved, double wall, int faceted, int triangle_model);
