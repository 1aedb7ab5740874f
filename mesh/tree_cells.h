// The cells of a spatial tree's leaves in walk order, each record numbered
// where the walk first meets it: the base of the indexes that answer "the
// first record in walk order" without walking (fans, spikes: every leaf
// holds the hub's records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TreeNode;
struct TriRecord;

struct TreeCells {
  struct Cell {
    uint32_t rec;    // number in recs
    uint32_t leaf;   // rank in leaves
    uint32_t place;  // place in the leaf's list, counting every cell
  };
  std::vector<TreeNode*> leaves;  // in walk order
  std::vector<TriRecord*> recs;   // by number: in the order first met
  std::vector<Cell> cells;        // in walk order

  // Each record's leaves in ascending rank: record r's are
  // rec_leaves[first[r]] .. rec_leaves[first[r + 1]].
  void leaves_by_record(std::vector<uint32_t>& first, std::vector<uint32_t>& rec_leaves) const;
};

// The leaves under root that a walk over box reaches (null: all; node boxes
// tested on three axes, left before right) and their cells of records with a
// topology triangle; records_hint sizes the numbering. Touches no stamps.
// Throws std::bad_alloc.
void tree_cells_collect(TreeNode* root, const float* box, std::size_t records_hint, TreeCells& out);
