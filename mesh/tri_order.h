// An order of triangles that follows their geometry, not the order they came
// in: passes that decide something by which of two triangles comes first
// (which of a pair takes a mark, which edge is tried first) give the same answer
// for the same mesh read in any order. Triangles compare by their corners,
// turned so that the lowest comes first (coordinates in the float order, -0
// before +0), so one turned the other way differs; equal ones by id.
#pragma once

#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

// t with its corners turned, and read the other way round when that comes
// first, to the first of their six orders; its links follow them and a
// known normal is made again from them. A test on the copy does its
// arithmetic in one order whichever order the corners came in. A triangle
// without all corners is copied as it is.
TopoTriangle tri_canonical_copy(const TopoTriangle& t);

// Whether the canonical copy a comes before the canonical copy b. Their
// corners already stand in their first order, so they compare as they are.
bool tri_canonical_less(const TopoTriangle& a, const TopoTriangle& b);

// Sorts the records by their triangles, on all cores. Records without a
// triangle come last.
void sort_records_by_geometry(std::vector<TriRecord*>& records);
// The records of the list's cells put in the order of their triangles' ids
// (which a triangle keeps through Verify, saving and loading), equal ids by
// their corners as above, records without a triangle last; the cells stay
// where they are. Throws std::bad_alloc when memory runs out (the list
// unchanged). With sorted, it then holds the cells' records in list order.
void sort_list_by_id(TriCell* list, std::vector<TriRecord*>* sorted = nullptr);
// sort_list_by_id of the records of a list, given in list order.
void sort_records_by_id(std::vector<TriRecord*>& records);
// Whether sort_records_by_id of the triangles' records puts them in one
// order whatever order they come in: each has all corners and an id above
// 0, and no two share both their id and their corners. False too when an
// id lies beyond a few times n (not checked then). On all cores.
bool ids_order_triangles(TopoTriangle* const* tris, std::size_t n);

// Turns every triangle of the tree, on all cores, so that its lowest corner
// (as the order above reads corners) comes first; its neighbours, edge bits,
// texture corners and colours turn with it, the winding stays. Takes a fresh
// visit stamp. Answers true.
bool tree_turn_lowest_corner_first(MeshContext* ctx);
// One triangle turned so (a triangle without all corners stays).
void toptri_turn_lowest_corner_first(TopoTriangle* t);
