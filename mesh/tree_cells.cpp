#include "mesh/tree_cells.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "mesh/record_places.h"
#include "mesh/tree_walk.h"

void tree_cells_collect(TreeNode* root, const float* box, std::size_t records_hint,
                        TreeCells& out) {
  out.leaves.clear();
  out.recs.clear();
  out.cells.clear();
  tree_walk_leaves(root, box, 3, [&](TreeNode* n) {
    out.leaves.push_back(n);
    return true;
  });
  // The leaves' lists read on all cores (the reads wait on memory), then
  // the records numbered in walk order.
  struct Taken {
    TriRecord* rec;
    uint32_t place;
  };
  const std::size_t n = out.leaves.size();
  std::vector<std::vector<Taken>> taken(n);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, 1), [&](const Range& r) {
    for (std::size_t l = r.begin(); l != r.end(); ++l) {
      std::vector<Taken>& mine = taken[l];
      mine.reserve(out.leaves[l]->count);
      uint32_t place = 0;
      for (const TriCell* c = out.leaves[l]->tris; c; c = c->next, ++place)
        if (c->tri && c->tri->topo) mine.push_back(Taken{c->tri, place});
    }
  });
  std::size_t total = 0;
  for (const std::vector<Taken>& mine : taken) total += mine.size();
  out.cells.reserve(total);
  RecordPlaces numbers(records_hint);
  constexpr std::size_t kAhead = 8;
  for (std::size_t l = 0; l < n; ++l) {
    const std::vector<Taken>& mine = taken[l];
    for (std::size_t k = 0; k < mine.size(); ++k) {
      if (k + kAhead < mine.size()) numbers.prefetch(mine[k + kAhead].rec);
      bool added = false;
      const uint32_t id = numbers.add(mine[k].rec, static_cast<uint32_t>(out.recs.size()), &added);
      if (added) out.recs.push_back(mine[k].rec);
      out.cells.push_back(TreeCells::Cell{id, static_cast<uint32_t>(l), mine[k].place});
    }
    std::vector<Taken>().swap(taken[l]);
  }
}

void TreeCells::leaves_by_record(std::vector<uint32_t>& first,
                                 std::vector<uint32_t>& rec_leaves) const {
  // The cells come leaf by leaf: a counting sort by record keeps each
  // record's leaves ascending.
  first.assign(recs.size() + 1, 0);
  for (const Cell& c : cells) ++first[c.rec + 1];
  for (std::size_t r = 0; r < recs.size(); ++r) first[r + 1] += first[r];
  rec_leaves.resize(cells.size());
  std::vector<uint32_t> at(first.begin(), first.end() - 1);
  for (const Cell& c : cells) rec_leaves[at[c.rec]++] = c.leaf;
}
