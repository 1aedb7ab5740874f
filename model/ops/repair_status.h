// Repair status of triangle models: what was done to a group (the operation
// status of word 38, op_history.h), what is wrong with it (the 14 error
// counters of words 41-54 and the group status of word 20), and the queries,
// warnings and checks over them.
//
// Group header words used here: 20 status (0 not verified, 1 no errors, 2
// errors), 38 operation status bytes, 41 + n error counter n, 73 flat/open
// shells, 75 thin shells, 76 error filter level of the last run, 77 operation
// tag, 79 repair type of the last run.
#pragma once

#include <cstdint>
#include <functional>

struct MeshContext;

// ---- Records -----------------------------------------------------------------------

// The record is null, or its status byte 0 has a check bit (1, 2, 4 or 8).
int entity_has_check_flags(const int32_t* rec);
// A GROUP-level record with offset, hollow, split, connect, extrude from surface
// or drain hole in its status.
int group_has_added_geometry(const int32_t* rec);
// A GROUP-level record with offset or hollow in its status.
int group_is_offset_or_hollow(const int32_t* rec);
// A GROUP-level record that Repair has prepared for printing already
// (repaired, or repaired after self-intersection removal, in its status).
int group_is_prepared(const int32_t* rec);

// ---- The model (ROOT's children; 0 without a model unless noted) --------------------
// model_has_flagged_icktxt is in op_history.h.

int model_icktxt_count();
int model_has_unsplit_icktxt();
int model_has_unchecked_icktxt();
// 1 also without a model.
int all_icktxt_thin_checked();
int all_icktxt_draft_checked();
// Surface-like objects (SURFACE class, POLYHD, ICSURF) of all groups whose kind
// is no triangle kind.
int model_untriangulated_surface_count();
// Over the listed model groups: how many are unverified, verified, and have
// error totals. 1 when any has errors.
int model_error_summary(int* unverified, int* verified, int* with_errors);
// The check status of the listed groups: *unverified (may be null) gets how
// many were never verified; 1 when any has errors.
int model_check_status(int* unverified);

// ---- The selection -------------------------------------------------------------------

int selection_has_added_geometry(const int32_t* entity);
// Single selection: 1 when entity is a non-empty triangle model with flat/open
// shells; multiple: how many selected ones are.
int selected_flat_open_meshes(const int32_t* entity);
// Selected GROUP-level records with flat/open shells and no thin shells.
int selected_flat_open_count();
// The model size S of entity, or with several selected the largest S of the
// selected non-empty triangle models (stored as the current model size);
// *size_out = S / 1000. Answers 1 when a size was found.
int selection_mesh_size(int32_t* entity, double* size_out);

// ---- Error totals ----------------------------------------------------------------------

constexpr int kErrorCounters = 14;

// Adds the group's counters to totals (leaving out counter 10, and 0, 2 and 4
// when its repair type, word 79, is 1); *closed gets the closed polygons of
// its INTERSET3 records. 1 when any added counter or the polygon count is
// non-zero; 0 for null.
int group_error_totals(const int32_t* group, int32_t totals[kErrorCounters], int32_t* closed);
// The same leaving out counters 11 and 13 instead of 10.
int group_error_totals_b(const int32_t* group, int32_t totals[kErrorCounters], int32_t* closed);
// Adds the counters leaving out 11 and 13, and 0, 2, 4 and 8 with repair type
// 1; no polygons. 1 when any added is non-zero.
int group_has_error_counts(const int32_t* group, int32_t totals[kErrorCounters]);
// Counter 10: the group's triangles that touch or cross others only
// shallower than the minimum depth, and cross nothing deeper.
int32_t group_shallow_crossings(const int32_t* group);
// 1 when any of the count values is non-zero.
int flags_any_set(const int* flags, int count);
// POLYG3 records in entity: ROOT and GROUP records sum over their children, an
// INTERSET3 counts its POLYG3 children, any other record 1 when it is a POLYG3.
int count_closed_polygons(const int32_t* entity);

// ---- Warnings and checks -----------------------------------------------------------------

// Message 41598 (once per call) when the group, or without a group any ROOT
// child whose operation tag (word 77) equals tag, has error totals and an
// error filter (word 76) above 2.
void warn_result_errors(const int32_t* group, int32_t tag);
// One group's triangle check under the operation history of cmd: mark(ctx,
// &before, &after) sets the check's bits (0 when it failed; before, after:
// triangles flagged before and after). The group's status follows its
// errors, its display lists go when the count changed and *count (may be
// null) grows by after. False when mark failed.
bool check_group_marks(int32_t* group, MeshContext* ctx, int32_t cmd,
                       const std::function<int(MeshContext*, int*, int*)>& mark, int* count);
// Thin-wall check of the selected triangle models (several selected) or of
// entity. *thin_count gets the thin triangles found. The last group checked
// (entity unchanged when it is no triangle model with topology; null when
// nothing was checked in a multiple selection or a check failed).
int32_t* check_thin_walls(int32_t* entity, double thickness, int* thin_count);
// The thin-wall check run on each model: marks the thin-wall triangles (bit 37)
// and gives the number marked before and after; 0 on failure. The default is
// the mesh kernel's mesh_mark_thin_walls; tests replace it.
using ThinWallCheck = int (*)(MeshContext* ctx, double thickness, int* before, int* after);
extern ThinWallCheck thin_wall_check;
// TEXTURE_SPACE records among a group's children, for the ROOT the sum over
// its groups; 0 for other records.
int texture_space_count(const int32_t* rec);
// Whether gap-fill triangles take the surrounding texture: asks question
// 41720 when the model has closed gaps and textures and the switch is not yet
// set. 1 when asked or not needed, 0 when the model has no textures or gaps.
int ask_fill_texture();
// The no-surrounding-texture switch (1 at start).
extern int fill_no_surrounding_texture;
