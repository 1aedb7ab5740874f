// DXF export of the model: lights, materials, extents, tables, layers,
// blocks and the walk that turns model records into DXF entities.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/dxf_records.h"

struct DxfWriteSummary;

// Module state of one export (the current layer lives across exports).
struct DxfExportState {
  DxfOutput* out = nullptr;
  int layers_by_material = 0;
  int all_to_entities = 0;
  int polyface = 0;
  int separate_arcs = 1;       // from the sixth output option
  bool converted_curves = false;
  std::string current_layer;
  std::unique_ptr<DxfBlock> current_block;
  int block_counter = 0;
  std::set<std::string> block_names;  // the blocks of this export
  DxfWriteSummary* summary = nullptr;
};
DxfExportState& dxf_export_state();
// Back to the start (current layer empty, arcs-and-lines switch on).
void dxf_export_reset();

// Services of other libraries the walk asks for. Each has a default; the
// program or a test installs the others.
struct DxfExportHooks {
  // The model's MATERIAL record of that name, or null (default: the
  // MATERIALS group of the model buffer).
  int32_t* (*find_material)(const char* name);
  // The 13 numbered properties of a MATERIAL record in the order 1 to 8, 12,
  // 13, 9, 10, 11 (default: the second values of its MATPROP list's points).
  void (*material_properties)(const int32_t* material, double props[13]);
  // Centre, radius, start and end angle (degrees) and turning sense
  // (1 counterclockwise) of a 2D Bezier ARC record; false when it has none.
  // Default: the surfaces library's arc finder.
  bool (*bezier_arc_parameters)(const int32_t* arc, double centre[2], double* radius,
                                double* start, double* end, int* ccw);
  // A 2D B-spline or Bezier curve as a DRAWING list of arcs and line
  // segments in out; false when not converted. Default: the surfaces
  // library's splitter (no tolerance given, radii up to 10000000).
  bool (*curve_to_arcs_and_lines)(const int32_t* curve, std::vector<int32_t>& out);
  // Height of the current view window (default: the core's world window).
  double (*view_height)();
  // Calls sink with the corners of each triangle of a triangle-model object
  // (ICSURF); 1 when walked, 0 when the object has no mesh. Default: null,
  // such objects become empty blocks and are named in the write summary.
  int (*object_triangles)(int32_t* object, void (*sink)(const double corner[3][3], void* user),
                          void* user);
};
DxfExportHooks& dxf_export_hooks();
void dxf_export_hooks_reset();

// Lights and materials of the model buffer into the program-wide lists.
void dxf_collect_scene_lights();
void dxf_collect_materials();
// $EXTMIN and $EXTMAX from the record's boxes.
void dxf_set_extents(int32_t* record);
void dxf_store_extents(const double min[3], const double max[3]);
// LTYPE "DEFAULT" and the layers.
void dxf_prepare_tables(int32_t* record);
void dxf_layers_from_materials();
void dxf_layers_from_groups(int32_t* record);
// Colour number of a model material's colour.
int dxf_colour_of_material(const char* name);
int dxf_colour_of_rgb(double r, double g, double b);

void dxf_begin_group_block(int32_t* record);
void dxf_end_group_block(int32_t* record);

// Exports a record with the walk (writes at once on the current output).
void dxf_export_record(int32_t* record);
