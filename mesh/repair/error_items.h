// The program-wide error item list of the verify/repair tool.
//
// An error item is one connected piece of the mesh as the shell builder
// numbers it (shells.h): its triangle list, gap polygons, box, number (the
// item's value), area and kind. The list is rebuilt by the topology and repair
// steps and consumed by the result step. These are thin names over the shell
// builder; nothing of it is kept twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/shell_output.h"
#include "mesh/shells.h"

using ErrorItem = ShellRecord;
// The items are a shell array (count, capacity, records); a struct of its own
// so that it can be declared ahead.
struct ErrorItemList : ShellArray {};

// The program-wide list (count and records).
ErrorItemList& error_items();

// Numbers the pieces of the context's mesh into items (the previous items
// freed first), in the order of their smallest triangle ids
// (shells_number_by_low_id). mode is the shell builder's set mode (0). 1; 0
// on a stop or, with *err = 1, exhausted memory.
int error_items_build(int mode, ErrorItemList* items, int* err, MeshContext* ctx);
// error_items_build with mode 0 that also gives the number of triangles with
// three neighbours in *linked when the numbering could count it (-1 when not)
// and, asked to, resets the normal bits on the way (shells_build_counting).
// walked: as shells_build_counting takes it.
int error_items_build_counting(ErrorItemList* items, int32_t* linked, bool* reset_normals,
                               int* err, MeshContext* ctx, WalkedTriangles* walked = nullptr);
// Largest area first (ties: more triangles, then the lower triangle id).
int error_items_sort(ErrorItemList* items);
// Prepares the items for the result: inner offset and hollowing pieces join
// the piece that encloses them. 1.
int error_items_prepare(ErrorItemList* items, MeshContext* ctx);
// Frees every item's lists and polygons and empties the list.
void error_items_free(ErrorItemList* items, MeshContext* ctx);
// True when the item has at most one triangle or its area is below 1e-6 of
// the total.
bool item_is_minor(const ErrorItem* item, double total_area);
// Sum of the items' areas.
double error_items_total_area(const ErrorItemList* items);

// The result group of a run in the model buffer, built from the items: one
// triangle-model object per item that is not minor (result_build_group), or
// one object for all of them (result_build_group_alt). *index gets the word
// offset of the first new record. Answers the last object made, or null.
int32_t* result_build_group(ErrorItemList* items, const ShellOutputParams& p, int* err,
                            MeshContext* ctx, std::size_t* index);
int32_t* result_build_group_alt(ErrorItemList* items, const ShellOutputParams& p, int* err,
                                MeshContext* ctx, std::size_t* index);
