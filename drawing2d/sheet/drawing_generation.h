// Drawing generation: the separation tool run on the current model, its
// standard views stored in the drawing table with the header block, and the
// section and single views the editor asks for later on the same run.
//
// Every separation call runs with the model's point tolerance times ten and
// the error filter size that goes with it; the program-wide values (point
// tolerance, model size, error distance) are put back after each call,
// whichever way it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MeshContext;
struct RecordBuffer;

// The separation entries generation calls: the tool's by default, a
// recorder in tests.
struct SeparationEntries {
  MeshContext* (*run_views)(int argc, char* argv[], const int32_t* record) = nullptr;
  int (*prepare_view)(MeshContext* ctx, const double* section_normal,
                      const double* section_point, int view, const double* offset,
                      RecordBuffer* visible, RecordBuffer* hidden, RecordBuffer* hatch,
                      double hatch_spacing, float* matrix) = nullptr;
  void (*release)() = nullptr;
};
SeparationEntries& separation_entries();
// The tool's own entries again.
void separation_entries_reset();

struct DrawingGenerationState {
  MeshContext* tool = nullptr;          // the run's context; null when none
  std::vector<std::string> tool_args;   // the run's argument vector
  float tool_tolerance = 0.0f;          // the tenfold point tolerance of the run
  float surface_accuracy = 0.1f;        // triangulation accuracy of surface models
  double section_tolerance = 0.1;       // handed to the tool with every section
  // Of the last generation: the standard views that failed.
  int failed_views = 0;
};
DrawingGenerationState& drawing_generation();

// Message ids.
constexpr int32_t kMsgViewFailed = 7420;      // "... could not be made" + view name
constexpr int32_t kMsgNoViews = 7421;         // no view of the model
constexpr int32_t kMsgSurfaceDrawing = 7422;  // surfaces: not available

// Separates the model (a triangle GROUP or triangle collection; a model with
// surfaces is triangulated first) and stores each active standard view
// (kinds 0-6) in the emptied drawing table, then the header block and the
// custom layout. A view that fails is named in a message and the others go
// on; Stop ends the loop. Answers the model, or null when no view was made
// (no editor then; the tool's context is released).
int32_t* generate_drawings(int32_t* model);

// A section of the generation's model by the plane through the point with
// the normal, projected as the current view; kind 8 when |ny| < |nx|, else
// 9, placed beside the current view. 1, or 0 (also without a run).
int add_section_view(const double normal[3], const double point[3]);

// A single standard view (0-6) of the generation's model as kind 12 + kind.
// 1, or 0 (other kinds, no run, failure).
int add_single_view(int kind);

// Releases the run's context (the editor's end); the program-wide values
// stay as they are.
void release_drawing_tool();
bool drawing_tool_running();

// The argument vector of a run with that point tolerance ("-m" formatted
// "%f" in the C locale), 13 entries.
std::vector<std::string> separation_arguments(float tolerance);

// Tests: no run, the entries and values back to their start.
void drawing_generation_reset();
