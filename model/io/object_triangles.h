// Triangle by triangle over one surface object of a triangle-model group, for
// exporters and texture tools.
#pragma once

#include <cstdint>
#include <vector>

#include "util/unfilled_vector.h"

struct TopoTriangle;
struct TriRecord;

// What the walk hands over for each triangle, widened to doubles.
struct ObjectTriangle {
  double corner[3][3];  // x, y, z of corners 0-2
  double normal[3][3];  // the same vector at every corner (see for_each_object_triangle)
  double uv[3][2];      // texture (u, v) of each corner; 0 without texture, never negative
  double rgb[3][3];     // corner colours, each channel 0 to 1
  TriRecord* record;    // the triangle's record; its triangle is record->topo
};

using ObjectTriangleCallback = void (*)(const ObjectTriangle& t, void* user);

// Walks the triangles of the object's shell (header word 34) that lie in the
// object's cached box, in the mesh of its enclosing group, and calls back
// for each in the order of the collected list. The normal handed over is the
// negated stored normal when status bit 0 says it is valid, else the negated
// Newell normal of the corners. A null callback walks without calls. 1 when
// walked; 0 when the object's group holds no mesh, the box is unset or
// inverted, or the kernel runs out of memory while collecting.
int for_each_object_triangle(int32_t* object, ObjectTriangleCallback callback, void* user);

// The triangles for_each_object_triangle would hand over, in its order, into
// out (filled on all cores). 1 and 0 as for_each_object_triangle; out is
// empty on 0.
using ObjectTriangles = UnfilledVector<ObjectTriangle>;
int object_triangles(int32_t* object, ObjectTriangles& out);

// A triangle for_each_object_triangle hands over, by reference: its kernel
// triangle and record (16 bytes where ObjectTriangle takes 272).
struct ObjectTriangleRef {
  const TopoTriangle* topo;
  TriRecord* record;
};
// The triangles object_triangles would fill, as references in its order
// (filled on all cores). 1 and 0 as for_each_object_triangle; out is empty
// on 0.
using ObjectTriangleRefs = UnfilledVector<ObjectTriangleRef>;
int object_triangle_refs(int32_t* object, ObjectTriangleRefs& out);
// The ObjectTriangle of a reference, as the walks hand it over.
void object_triangle_fill(const ObjectTriangleRef& ref, ObjectTriangle& out);
// Its corner colour alone (corner 0 to 2), as in ObjectTriangle::rgb.
void object_triangle_rgb(const ObjectTriangleRef& ref, int corner, double rgb[3]);

// Installs the walker where the exchange formats call it (the DXF export's
// triangle hook: corners only, the object's box measured first when none is
// cached) and where the ray tracer's geometry writer of the surface library
// calls it (core_hooks). model_init calls it.
void object_triangles_install();
