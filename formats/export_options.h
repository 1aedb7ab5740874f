// Output options of the DXF and IGES writers, set from the settings at
// start-up and by the file options dialog.
#pragma once

struct DxfOutOptions {
  int header = 1;               // STG_DXF_DOHEADER
  int material_layer = 0;       // STG_DXF_MATLAYER
  int all_to_entities = 0;      // STG_DXF_ALLTOENT
  int polyface_mesh = 0;        // STG_DXF_PFACEMESH
  int tables = 1;               // STG_DXF_DOTABLES
  int separate_arc_lines = 1;   // STG_DXF_SEPARCLINES
};

// The six DXF output options in this order: header, material layer, all to
// entities, polyface mesh, tables, separate arc lines.
void dxf_out_options_set(int header, int material_layer, int all_to_entities, int polyface_mesh,
                         int tables, int separate_arc_lines);
// The same order; null pointers are skipped.
void dxf_out_options_get(int* header, int* material_layer, int* all_to_entities,
                         int* polyface_mesh, int* tables, int* separate_arc_lines);

struct IgesOutOptions {
  int flag = 0;                   // STG_IGES_OUT_FLAG
  int surface_form = 1;           // STG_IGES_OUT_SURF_REP
  int trim_form = 0;              // STG_IGES_OUT_TRIM_REP
  float trim_tolerance = 0.001f;  // STG_IGES_OUT_TRIM_TOL
};

extern IgesOutOptions g_iges_out_options;
inline IgesOutOptions& iges_out_options() { return g_iges_out_options; }

// Back to the start values.
void export_options_reset();
