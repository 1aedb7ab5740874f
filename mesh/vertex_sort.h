// Sort orders of triangle-corner references by their vertices' coordinates.
//
// A corner reference names one corner of a triangle; for an edge, partner is
// the reference of the edge's other end. The sorts order arrays of reference
// pointers and then number them: the item at position i gets rank i + 1.
// References to the same vertex record are equal; otherwise the float
// coordinates are compared exactly in the order's sequence. Equal items may
// come out in any order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/triangles.h"

struct CornerRef {
  TopoTriangle* tri;
  int32_t rank;     // written by the sorts
  int32_t corner;   // 0-2
  CornerRef* partner;
};

// -1, 0 or 1: the corners' vertices in x, then y, then z.
int compare_corners_xyz(const CornerRef* a, const CornerRef* b);
// The first corners in x, y, z order, then the partners.
int compare_edges(const CornerRef* a, const CornerRef* b);

void sort_corners_xyz(CornerRef** refs, std::size_t n);
void sort_corners_yzx(CornerRef** refs, std::size_t n);
void sort_corners_zxy(CornerRef** refs, std::size_t n);
void sort_edges(CornerRef** refs, std::size_t n);
