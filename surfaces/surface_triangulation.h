// Triangulation of the surfaces of a model into a triangle model, by the
// first engine or by the second one (whose settings are the MARRANT_TRIANG
// settings), reached through a hook that the triangulation installs.
#pragma once

#include <cstdint>

// The settings the second engine runs with.
struct SecondEngineSettings {
  int fill_gaps = 0;                  // STG_MARRANT_FILLGAP
  float triangle_tolerance = 0.1f;    // STG_MARRANT_TRITOL
  int limit_edge_length = 0;          // STG_MARRANT_EDGELEN
  // STG_MARRANT_EDGELENTOL, handed over only while limit_edge_length is 1
  // (otherwise the engine keeps its own).
  float edge_length_tolerance = 0.0f;
};

struct SurfaceTriangulationHooks {
  // engine 1: the second engine. The new triangle model, or null; *failed
  // gets the surfaces left untriangulated, -1 when the run did not start.
  int32_t* (*triangulate_surfaces)(int engine, const char* model_name, int32_t* rec, int* failed,
                                   const char* result_name) = nullptr;
  // Hands the second engine its settings before a run with it.
  void (*set_second_engine)(const SecondEngineSettings& settings) = nullptr;
};
SurfaceTriangulationHooks& surface_triangulation_hooks();
void surface_triangulation_hooks_reset();

// The triangulation engine the Triangulate settings page chose: 0 the first
// (also before the page), else the second. Program-wide.
int& second_engine_choice();

// Runs the installed triangulation; without one *failed is -1 and the answer
// null.
int32_t* triangulate_surfaces(int engine, const char* model_name, int32_t* rec, int* failed,
                              const char* result_name);
// Hands the settings to the second engine when it is installed.
void set_second_engine_settings(const SecondEngineSettings& settings);
