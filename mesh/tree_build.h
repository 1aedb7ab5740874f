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

// tree_build_parallel without consume or clear_stamps, for lists of any
// length; its new nodes and cells are the pools' free slots first.
int tree_build_replay(TriCell** list, uint32_t count, MeshContext* ctx);

// The axes on which boxes b and r span the same interval: bit k.
inline unsigned tree_same_spans(const float* b, const float* r) {
  unsigned same = 0;
  for (unsigned k = 0; k < 3; ++k)
    same |= static_cast<unsigned>((b[k] == r[k]) & (b[k + 3] == r[k + 3])) << k;
  return same;
}

// The axis a full leaf at depth splits on (three-axis trees): the depth's in
// turn, unless the leaf's records all span one interval on that axis and on
// one more (same: the mask of tree_same_spans over them all), so lie along
// the third: no split on the depth's axis could part them, the third is
// taken.
uint32_t tree_split_axis(uint32_t depth, unsigned same);

// Tests: lists from n records on are built on all cores (65536 until
// tree_build_state_reset).
void tree_parallel_build_from(std::size_t n);
// Tests: false splits every leaf on the depth's axis, lines too (true until
// tree_build_state_reset).
void tree_line_splits(bool on);
// Tests: false walks the records apart in blocks of 16384 whatever their
// number (true until tree_build_state_reset): the same tree.
void tree_fine_leaf_blocks(bool on);
void tree_build_state_reset();
