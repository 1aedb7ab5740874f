// DXF import: the entities of a DXF file become model records, one GROUP per
// DXF layer (plus "def_grp" for entities of no known layer) holding lists of
// curves (INTERSET3) and of faces (POLYHD) and the objects made from thick
// entities, and one point cloud for all thin POINTs. The reader
// (formats/dxf_read.h) hands every entity over as soon as it is parsed;
// INSERTs expand their block's entities here under a placement. At the end of
// the read the groups that received something go to the model buffer.
#pragma once

#include <cstdint>
#include <string>

struct DxfEntity;
struct DxfBlock;

// Deepest nesting of INSERTs inside blocks that is expanded.
constexpr int kDxfMaxInsertDepth = 16;
// Records (faces, curves, points, the faces and rows of objects; at least one
// for each entity) that INSERT expansion makes in one read at most, block
// copies and their rows and columns included: one for every 8 bytes of the
// file, and never fewer than this. A record counts once for every
// kDxfWordsPerRecord words it holds (list heads included), so that the
// expansion's memory stays within the count times that size.
constexpr long long kDxfMinInsertedRecords = 1000000;
constexpr long long kDxfWordsPerRecord = 32;

// Starts a read of a file of `bytes` bytes: the default group "def_grp", an
// empty point list. `path` names the file in messages.
void dxf_import_begin(unsigned long long bytes = 0, const std::string& path = {});
// After the TABLES section: one group per LAYER entry, in file order, ahead
// of "def_grp".
void dxf_new_layer_groups();
// Converts one entity of the ENTITIES section (no placement, no inherited
// material, no source block).
void dxf_convert_entity(const DxfEntity& e);
// Ends the read: the groups with content and the point cloud are appended to
// the model buffer's ROOT. A layer group keeps its layer's name when more
// than one group has content; otherwise, and "def_grp" always, the group is
// named `model_name`. Answers the first record appended, or null when nothing
// was.
int32_t* dxf_import_finish(const std::string& model_name);
// Drops what a read made without touching the model.
void dxf_import_clear();

// The DXF arbitrary-axis placement: scaling by (sx, sy, sz), rotation about Z
// by `rotation` degrees, the axes carried onto the object coordinate system of
// the extrusion direction, then the translation tx Ax + ty Ay + tz N.
void dxf_ocs_matrix(double tx, double ty, double tz, double sx, double sy, double sz,
                    double rotation, const double extrusion[3], float m[12]);

// Counts of the last read, for tests and benchmarks.
struct DxfImportCounts {
  long long faces = 0;       // FACE records made
  long long curves = 0;      // curve and text records made
  long long points = 0;      // thin POINTs
  long long objects = 0;     // polyhedra, cylinders and surfaces made
  long long words = 0;       // words of the records, lists and points made
  int insert_stopped = 0;    // an INSERT expansion was cut short
};
const DxfImportCounts& dxf_import_counts();
