// Options of surface verification and triangulation that the settings fill
// at start-up. A value of -1 (-2 for the edge length) stands for "default".
// The medical triangulation's options sit beside them: the render library
// copies them from and to the settings, the preference sheet edits them.
#pragma once

struct TriangulationValues {
  float accuracy = 0.05f;            // STG_F_TC
  float error_tolerance = 0.2f;      // STG_F_GAPS
  float duplicate_tolerance = 0.01f; // STG_F_DUP
  int repair_errors = 1;             // STG_F_REP_ERRORS
  int repair_duplicates = 1;         // STG_F_REP_DUPS
  float boundary_accuracy = -1.0f;   // STG_F_TC2
  float triangle_error_tolerance = -1.0f;  // STG_F_GAPS2
  float surface_accuracy = 0.05f;    // STG_F_S2T
  int pages_control = 1;             // STG_F_PP_CTRL
  float max_edge_length = -2.0f;     // STG_F_EDGE_LEN
};

extern TriangulationValues g_triangulation_values;
inline TriangulationValues& triangulation_values() { return g_triangulation_values; }

// Back to the start values.
void triangulation_values_reset();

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
