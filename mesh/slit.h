// Capping of a cut: after a mesh has been cut by a plane of constant z, the
// intersection polygons left in that plane are cleaned, joined and the region
// they bound is filled with triangles seen along z, so that the cut part is
// closed again.
//
// Operations answer 1 on success and 0 on failure; *err is 1 when memory ran
// out.
#pragma once

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/triangles.h"

// Prepares the polygons, triangulates them together along z (triangles pushed
// on *triangles) and closes every polygon again. A refused triangulation
// (crossing or unusable polygons) prints two warnings on stderr and is not a
// failure.
int meshslit(PolygonNode** polygons, TriCell** triangles, int* err, MeshContext* ctx);
// Drops repeated consecutive points of every polygon, then joins the open
// polygons whose ends meet (joined polygons leave the list); with_edges as
// plg_list_join.
int meshslit_prepare(PolygonNode** polygons, int with_edges, int* err, MeshContext* ctx);
// Appends a copy of the first point (code 1) to every polygon that has points
// and is not closed.
int meshslit_close(PolygonNode** polygons, int ignored, MeshContext* ctx);
