// The Verify, Repair Shells, Auto Repair, Fill Gap and Extrude Gap commands
// of the document: the workers the menu handlers, the tools window and the
// fix-help window run.
#pragma once

#include <cstdint>
#include <string>

// Geometry-core operations that come with other libraries; null entries
// answer "no result". The start state (and the reset) holds those built so
// far.
struct RepairCoreHooks {
  // The external repair program's run (Auto Repair): record, flag, mode,
  // result name, counters, list, count; the result record or null.
  int32_t* (*repair_via_tool)(int32_t* rec, int flag, int mode, const char* name,
                              int32_t* counters, int32_t* const* list, int count) = nullptr;
  // Fill triangles for a gap curve or a curve set; the new record or null.
  int32_t* (*fill_gap_polygons)(int32_t* rec) = nullptr;
  // The wall from a gap curve to the level; the wall or null.
  int32_t* (*extrude_gap_to_level)(int32_t* rec) = nullptr;
  // Merges new triangles into the shell; 1 done.
  int (*ensure_icktxt)(int32_t* added, int32_t* rec, int mode, int flag) = nullptr;
  // Surface checks: duplicates (1 done; counters[0] counts them) and gaps
  // (counters[1]; the gap result record, or null, in *result). 0 when a check
  // failed or was stopped.
  int (*verify_surface_duplicates)(int32_t* rec, const char* name, int32_t* counters,
                                   const char* verify_name, const char* duplicate_name) = nullptr;
  int (*verify_surface_gaps)(int32_t* rec, const char* name, int32_t* counters,
                             int32_t** result) = nullptr;
};
RepairCoreHooks& repair_core_hooks();
void repair_core_hooks_reset();
// Whether the command's hooks are installed: the repair tool's run for Auto
// Repair; the gap filling or the extrusion, and the merge, for Fill Gap and
// Extrude Gap. Other commands: true.
bool repair_core_present(int command);

// The group at list depth 1 (a top-level model) that holds rec, or null.
int32_t* group_holding(int32_t* rec);

// Verification of the selection (macro: the command's parameters are
// replayed and recorded; whole model: no page, no report).
void DoVerify(int macro, int whole_model);
// The shell verification; the first result group, or null.
int32_t* VerifyShells(int report, int macro, int whole_model);
// Surface verification of the current model.
void VerifySurfaces();
// The report box over the counters (kind 0 surfaces, 1 STL, 2 parting, else
// any model).
void ShowVerifyReport(const int* name_ids, const int32_t* counters, int n, int kind);
// Switches the display to repair colours: the stored mode and the views.
void show_repair_colours();
// Repair Shells, or Remove Self-intersections while the frame's
// self-intersection mode is 1.
void DoRepair();

// The command handlers.
void OnVerify();
void OnRepair();
void OnAutoRepair();
void OnFillGap();
void FillGap();
void OnDropGap();

// The verification and repair of a joined or extruded result: gap filling
// off when the sources held closed polygons (else on with -3), the stitch
// tolerance from its size, the user's gap settings put back afterwards; a
// user stop is reported. As verify_repair_shells: the first repaired group;
// the ROOT when the run made none (the result may be gone); null when it
// could not start (the result unchanged).
int32_t* repair_joined_result(int32_t* result, bool closed_polygons, const char* suffix);

// Join Gaps: the band of triangles between the first two selected gap
// curves, made a face of the later curve's shell; the two shells merged when
// the curves lie in different ones; the result verified and repaired with
// gap filling off. Also the tools window's and the fix-help window's button.
void DoJoinGaps();
void OnSolidJoingaps();
// Merge Parts: the first two selected shell groups made one.
void OnSolidMergeParts();
// Remove Self-intersections: Repair in its self-intersection mode, gap
// filling and stitching off and self-cut on for the run only.
void DoRemoveSelf();
void OnSolidRemoveself();
// Extrude from gap: the repair tool's gap extrusion of the current model, or
// of the selected gaps together, after the "Extrude distance" dialog.
void OnStlExtrude();
// Start state of the run's once-asked questions (tests).
void join_commands_reset();
