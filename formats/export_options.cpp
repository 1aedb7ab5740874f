#include "formats/export_options.h"

IgesOutOptions g_iges_out_options;

namespace {
DxfOutOptions g_dxf;
}  // namespace

void dxf_out_options_set(int header, int material_layer, int all_to_entities, int polyface_mesh,
                         int tables, int separate_arc_lines) {
  g_dxf = {header, material_layer, all_to_entities, polyface_mesh, tables, separate_arc_lines};
}

void dxf_out_options_get(int* header, int* material_layer, int* all_to_entities,
                         int* polyface_mesh, int* tables, int* separate_arc_lines) {
  if (header) *header = g_dxf.header;
  if (material_layer) *material_layer = g_dxf.material_layer;
  if (all_to_entities) *all_to_entities = g_dxf.all_to_entities;
  if (polyface_mesh) *polyface_mesh = g_dxf.polyface_mesh;
  if (tables) *tables = g_dxf.tables;
  if (separate_arc_lines) *separate_arc_lines = g_dxf.separate_arc_lines;
}

void export_options_reset() {
  g_dxf = DxfOutOptions{};
  g_iges_out_options = IgesOutOptions{};
}
