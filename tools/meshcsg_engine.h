// Boolean engine of meshcsg on indexed triangle meshes, over CGAL's
// corefinement (GPL-3+: linked into the meshcsg program only).
#pragma once

#include <string>

#include "mesh/indexed_mesh.h"

using CsgMesh = IndexedMesh;

enum class CsgOp { unite, a_minus_b, b_minus_a, intersect };

// The solid of a boolean of two closed operands. False with the reason in
// *error (an operand that does not bound a volume, or a failed corefinement).
bool csg_boolean(const CsgMesh& a, const CsgMesh& b, CsgOp op, CsgMesh* out, std::string* error);

// The surfaces of the two operands cut along their intersection and sorted:
// part 0 A outside B, 1 B inside A, 2 A inside B, 3 B outside A. Each part is
// an open patch set (empty when nothing lies there). A patch is classified by
// its triangle farthest from the other operand, as lying inside when the
// other operand encloses it (closed) or lies in front of it (an open sheet:
// the side its normals point away from); a patch within side_tol of the other
// operand everywhere lies inside. Operands that intersect themselves are
// refused.
bool csg_surface_parts(const CsgMesh& a, const CsgMesh& b, double side_tol, CsgMesh parts[4],
                       std::string* error);

// The cut of A by B: part 0 A minus B, 2 A inside B (both closed solids),
// 1 and 3 B's surface inside and outside A (as csg_surface_parts). An open A
// (not crossing itself) is cut as a surface: parts 0 and 2 are its pieces
// outside and inside B. B must bound a volume either way.
bool csg_cut(const CsgMesh& a, const CsgMesh& b, double side_tol, CsgMesh parts[4],
             std::string* error);
