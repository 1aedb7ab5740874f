// Checks of surface models (a GROUP of SURFACE records, each followed by its
// trim sets): duplicate surfaces moved into a group of their own, the gaps
// between surfaces as curves, and the trim loops cleaned of self-crossings.
// The results are marked in the model (moved records, appended curves,
// colours, the group's status word 20); the callers give the messages.
#pragma once

#include <cstdint>

// Moves every surface whose box agrees with an earlier surface's box within
// the duplicate tolerance (triangulation_values().duplicate_tolerance; each
// coordinate differs by less) into a new group named `name` inserted right
// after the group; a surface moves with the trim sets, INTERTMP and texture
// spaces that follow it. suffix_examined (may be null) goes on the group's
// name, suffix_duplicates (may be null) on the new group's. *found is 1 when
// something moved, *duplicates the new group (null when none was made); the
// group's status becomes 1 when it holds surfaces, the new group's 2. 0 when
// the user stopped the search (what moved so far is kept in the new group),
// else 1.
int surface_find_duplicates(int32_t* group, const char* name, int* found,
                            const char* suffix_examined, const char* suffix_duplicates,
                            int32_t** duplicates);

// The gaps between the group's surfaces with the gap tolerance and accuracy
// (triangulation_values()): none gives the group status 1; else their curves
// (an INTERSET3, object kind 30) become the group's last child, its status 2
// and *found 1. The group's address (it moves when the model grows), or null
// when the search failed (the group unchanged).
int32_t* surface_find_gaps(int32_t* group, int* found);

// Cuts the self-crossings out of the closed trim curves of a group's
// surfaces (the first trim set after each surface), or of one trim set (the
// record itself, the parent of a trim curve, or the trim set right after a
// surface). Curves that lost points are replaced and coloured 242, others
// coloured 240, open curves 244; a group's surface that lost points is
// coloured 247 and stamped for undo. The points removed are reported on the
// error stream. A record without a trim set shows message 191. 1.
int surface_clean_trim_points(int32_t* rec);

// The check of a surface group the file input read: its trim points reduced
// (when that service is present), then, with "check surfaces on input" on,
// duplicates moved out (suffix_first on the group, suffix_third on the
// duplicates group) and the trim loops of both cleaned; the group's status 2
// when duplicates were found, else 0. 0 when the user stopped the duplicate
// search, else 1.
int surface_check_on_input(int32_t* group, const char* suffix_first, const char* suffix_second,
                           const char* suffix_third);

// Thins the trim curves (the INTERSET2 right after a surface) of a model
// group's surfaces: 2D chains lose the points within the distance tolerance,
// scaled into parameter units by the surface's longest control-net edge;
// corners stay. Nothing is thinned at a tolerance of 2e-6 or less. *removed
// gets the points dropped; 1.
int reduce_trim_points(int32_t* group, double tolerance, double angle, int* removed);
// The same for one surface of the model list `list`; *removed grows by the
// points dropped. 0 when the thinned trims could not replace the old ones.
int reduce_surface_trims(int32_t* surface, double tolerance, double angle, int* removed,
                         int32_t* list);
