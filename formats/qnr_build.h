// Building the records of a QNR file read into the conversion arrays, in the
// work buffer. A file of this system carries its model image (memo 12991,
// already in the work buffer) and the face extensions (memo 12992): only the
// meshes are rebuilt and given to the image's triangle models. Any other file
// becomes one ICKTXT group "res name" with one ICSURF for each texture and one
// for the faces without texture.
//
// Both check the tables first: a vertex, texture face or texture vertex number
// outside its table refuses the file (kQnrBuildBadFile) before anything is
// made. On any failure nothing made stays (no mesh context, no handle).
//
// A model image from a file of another program whose INTERSET3 objects hold
// closed polylines is rebuilt into a new buffer: in each group with triangles
// the children that are, or hold, closed 3D polylines are dropped and the
// mesh's intersection polygons traced again (qnr_rebuild_intersections). When
// a trace fails the image stays as it was. For such files the cached box of
// every ICSURF is also recomputed from its triangles.
#pragma once

#include <cstdint>
#include <vector>

struct MeshContext;
struct PolygonNode;

enum QnrBuildResult : int {
  kQnrBuildOk = 1,
  kQnrBuildNoMemory = 0,
  kQnrBuildBadFile = -1,
};

QnrBuildResult qnr_build_from_blocks();
QnrBuildResult qnr_rebuild_from_image();

// The face's texture (an index of the texture table) or -1: by its texture
// face in texture mode 2, by the texture vertex of its first vertex in mode 1.
int qnr_face_texture(int face);

// Colour of the intersection objects the rebuild makes (the colour page's
// setting); red at start.
extern float IntersectionColour[3];

// Traces a mesh's intersection polygons onto *list (counted in *count); 1, or
// 0 on failure (*err 1 when memory ran out). The kernel's tree tracing; tests
// may put another in its place.
using QnrTracePolygons = int (*)(MeshContext* ctx, PolygonNode** list, int* count, int* err);
extern QnrTracePolygons qnr_trace_polygons;

// For an ICKTXT group copy with a mesh context: the mesh's intersection
// polygons traced, and the closed ones of more than three points appended as
// PDATA polylines of a new INTERSET3 object (kind 16, IntersectionColour); the
// group's kind becomes 2. At error filter level 4, when the first byte of the
// group's header text has bit 0x04 or 0x10, polygons whose projected area is
// below STG_ED_ERROR_FILTER_COEFF x total_area / 1e6 are left out. 1 (also for
// another record, no context or no polygon), 0 when the trace failed.
int qnr_rebuild_intersections(std::vector<int32_t>& group, double total_area);
