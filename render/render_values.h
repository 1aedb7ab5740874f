// Values of the rendering hosts and devices: the section view's clip curves and step, the medical triangulation options
// and the digitizer arm's options. render_values_install hands their copies
// and the store's GL global ambient (view/scene_settings.h) from and to the
// settings to the application shell (app/core_values.h).
#pragma once

// The digitizer arm's options (arm_set_port and the like) live with its input.
#include "app/arm_input.h"

void set_show_clip_curves(int flag);
int get_show_clip_curves();
// Step of the slice level.
void set_clip_step(float step);
float get_clip_step();

struct MedicalTriangulationValues {
  int fill_gaps = 0;                     // STG_MARRANT_FILLGAP
  int limit_edge_length = 0;             // STG_MARRANT_EDGELEN
  int orient = 0;                        // STG_MARRANT_ORIENT
  float triangle_tolerance = 0.1f;       // STG_MARRANT_TRITOL
  float fill_gap_tolerance = 0.1f;       // STG_MARRANT_FILLGAPTOL
  float edge_length_tolerance = 0.1f;    // STG_MARRANT_EDGELENTOL
};

extern MedicalTriangulationValues g_medical_triangulation;
inline MedicalTriangulationValues& medical_triangulation_values() {
  return g_medical_triangulation;
}


// Installs the copies of the values above into the settings copy of the shell.
void render_values_install();

// Back to the start values.
void render_values_reset();
