// Flat bicubic patches from triangles: every triangle of a triangle model
// becomes one flat patch, so that the model can go through the surface tools
// and the surface exchange formats.
//
// A patch is a SWEEP surface of four Bezier CONTROL rows of four points built
// from the corners P1, P2, P3: rows 1 and 2 (P1, P1, P2, P2), rows 3 and 4
// (P1, P1, P3, P3): the flat triangle, its first column collapsed into P1.
// The B-spline form has six rows of six points, (P1, P1, P1, P2, P2, P2)
// three times and (P1, P1, P1, P3, P3, P3) three times.
//
// Triangle models are POLYHD objects (each FACE child a triangle) and ICSURF
// objects of a triangle-model group (one shell of its mesh). The result is a
// GROUP "STL Surfaces" holding the patches in triangle order.
#pragma once

#include <cstdint>
#include <vector>

struct TopoTriangle;

// Patch forms.
constexpr int kFlatPatchBspline = 2;
constexpr int kFlatPatchBezier = 3;

// Catalogue message shown when the patches would need a record larger than a
// model can hold or memory that cannot be had.
constexpr int32_t kStlSurfacesTooLarge = 9011;

// The "STL Surfaces" group of an OBJECT (POLYHD or ICSURF) or a GROUP (the
// patches of its POLYHD and ICSURF children in child order). Without out it
// is appended to the model as the ROOT's last child and the inserted record
// is answered; with out the model is left alone, out receives the group and
// the answer is out's data. Null for the ROOT and other levels, for an ICSURF
// without a mesh, and after kStlSurfacesTooLarge was shown.
int32_t* mesh_to_stl_surfaces(int32_t* record, std::vector<int32_t>* out);

// The group for one OBJECT into *group; 1, or 0 (group untouched) for
// another level or kind, an ICSURF without a mesh, or after
// kStlSurfacesTooLarge was shown.
int triangles_to_flat_surfaces(int32_t* object, std::vector<int32_t>* group);

// The patch of a SUBOBJECT facet of three or more points (its first three
// are the corners) in the form; 1, or 0 (patch untouched) when the record is
// not a SUBOBJECT of three points.
int triangle_to_flat_patch(const int32_t* facet, std::vector<int32_t>* patch, int form);

// A FACE record (POLYG3) of the three corners of a mesh triangle.
std::vector<int32_t> topology_triangle_to_facet(const TopoTriangle& triangle);
