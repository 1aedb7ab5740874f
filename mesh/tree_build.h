// The spatial tree built on all cores.
//
// The insertions one by one are replayed: the start of the list in order
// (while the depth limit may still grow), then per subtree: a leaf takes the
// records that reach it in list order until it splits, and from then on its
// halves go on independently, each with the records that overlap it. The
// leaves, their lists (order included), the nodes' split marks and the
// context's counts come out as the one-by-one build makes them, for any
// number of threads. Where a tree-wide rule could have acted in the part
// replayed apart (the depth growing with a large leaf, the cell budget
// refusing a split), or the context has its own tree parameters or refusal
// test, the build is left to the one-by-one insertions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh_context.h"

// ctx->tree is a fresh root from tree_create for the records of list (count:
// their number as the caller knows it, a hint). With consume, the list's
// cells go into the leaves (the first leaf of each record in leaf order takes
// its cell), the others are freed in list order and *list ends null; without,
// every leaf cell is new and the list stays. Ids are assigned as the
// insertions assign them; with clear_stamps the records' stamps end 0. 1 when
// built; -1 when the one-by-one build must do it (short list, the context's
// own rules, a tree-wide rule that could have acted, memory): then nothing
// has changed but the stamps.
int tree_build_parallel(TriCell** list, uint32_t count, bool consume, bool clear_stamps,
                        MeshContext* ctx);

// Tests: lists from n records on are built on all cores (65536 until
// tree_build_state_reset).
void tree_parallel_build_from(std::size_t n);
void tree_build_state_reset();
