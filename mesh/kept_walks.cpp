#include "mesh/kept_walks.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "util/unfilled_vector.h"

namespace {

struct KeptWalk {
  const TreeNode* root = nullptr;
  uint32_t tri_count = 0;
  uint32_t leaf_cells = 0;
  uint32_t stamp = 0;
  std::vector<TriRecord*> recs;
};

int g_scopes = 0;
unsigned long long g_taken = 0;
// By context: a model of many groups keeps as many walks.
using KeptWalks = std::unordered_map<const MeshContext*, KeptWalk>;
KeptWalks g_walks;

bool same_tree(const KeptWalk& w, const MeshContext* ctx) {
  return w.root == ctx->tree && w.tri_count == ctx->tri_count && w.leaf_cells == ctx->leaf_cells &&
         w.stamp == ctx->visit_stamp;
}

KeptWalks::iterator kept_of(const MeshContext* ctx) {
  return g_walks.empty() ? g_walks.end() : g_walks.find(ctx);
}

}  // namespace

KeepTreeWalks::KeepTreeWalks() { ++g_scopes; }

KeepTreeWalks::~KeepTreeWalks() {
  if (--g_scopes == 0) KeptWalks().swap(g_walks);
}

bool tree_walks_kept() { return g_scopes > 0; }

void tree_walk_keep(const MeshContext* ctx, std::vector<TriRecord*>&& last_first) {
  if (g_scopes == 0 || !ctx) return;
  tree_walk_drop(ctx);
  try {
    g_walks.emplace(ctx, KeptWalk{ctx->tree, ctx->tri_count, ctx->leaf_cells, ctx->visit_stamp,
                                  std::move(last_first)});
  } catch (const std::bad_alloc&) {
  }
}

bool tree_walk_last_first(MeshContext* ctx, std::vector<TriRecord*>* recs, UnfilledVector<TopoTriangle*>* tris) {
  if (recs) recs->clear();
  if (tris) tris->clear();
  if (!ctx->tree) return true;
  try {
    // The walk's runs on all cores, joined in run order; each run's own
    // cache lines.
    struct Met {
      TriRecord* rec;
      TopoTriangle* topo;
    };
    struct alignas(64) Run {
      std::vector<Met> met;
      std::size_t tris = 0;  // those with a triangle
    };
    std::vector<Run> runs(kWalkRuns);
    tree_walk_records_runs<char, false, true>(
        ctx->tree, ctx, [](TriRecord*, char*) { return true; },
        [&](std::size_t run, TriRecord* r, char) {
          Run& to = runs[run];
          to.met.push_back(Met{r, r->topo});
          if (r->topo) ++to.tris;
        },
        [&](std::size_t run, std::size_t n) { runs[run].met.reserve(n); });
    std::vector<std::size_t> at(kWalkRuns + 1, 0), all(kWalkRuns + 1, 0);
    for (std::size_t k = 0; k < kWalkRuns; ++k) {
      at[k + 1] = at[k] + runs[k].tris;
      all[k + 1] = all[k] + runs[k].met.size();
    }
    if (tris) tris->resize(at[kWalkRuns]);
    if (recs) recs->resize(all[kWalkRuns]);
    const std::size_t n = at[kWalkRuns], m = all[kWalkRuns];
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kWalkRuns, 1),
                      [&](const tbb::blocked_range<std::size_t>& rr) {
                        for (std::size_t k = rr.begin(); k != rr.end(); ++k) {
                          std::vector<Met>& met = runs[k].met;
                          if (tris) {
                            auto to = tris->begin() + static_cast<std::ptrdiff_t>(n - at[k + 1]);
                            for (auto it = met.rbegin(); it != met.rend(); ++it)
                              if (it->topo) *to++ = it->topo;
                          }
                          if (recs) {
                            auto rec = recs->begin() + static_cast<std::ptrdiff_t>(m - all[k + 1]);
                            for (auto it = met.rbegin(); it != met.rend(); ++it) *rec++ = it->rec;
                          }
                          std::vector<Met>().swap(met);
                        }
                      });
  } catch (const std::bad_alloc&) {
    if (recs) recs->clear();
    if (tris) tris->clear();
    return false;
  }
  return true;
}

void tree_walk_keep_now(MeshContext* ctx) {
  if (g_scopes == 0 || !ctx || !ctx->tree || ctx->leaf_cells < tree_walk_parallel_cells() ||
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) <= 1)
    return;
  std::vector<TriRecord*> recs;
  if (tree_walk_last_first(ctx, &recs, nullptr)) tree_walk_keep(ctx, std::move(recs));
}

bool tree_walk_take(const MeshContext* ctx, std::vector<TriRecord*>* out) {
  const auto it = kept_of(ctx);
  if (it == g_walks.end()) return false;
  const bool same = same_tree(it->second, ctx);
  if (same) {
    *out = std::move(it->second.recs);
    ++g_taken;
  }
  g_walks.erase(it);
  return same;
}

unsigned long long tree_walks_taken() { return g_taken; }

void tree_walk_drop(const MeshContext* ctx) {
  if (const auto it = kept_of(ctx); it != g_walks.end()) g_walks.erase(it);
}

TreeReadOnlyWalk::TreeReadOnlyWalk(const MeshContext* ctx) : ctx_(ctx), current_(false) {
  const auto it = kept_of(ctx);
  current_ = ctx && it != g_walks.end() && same_tree(it->second, ctx);
}

TreeReadOnlyWalk::~TreeReadOnlyWalk() {
  if (!current_) return;
  const auto it = kept_of(ctx_);
  if (it == g_walks.end()) return;
  // The stamps the walk gave are the tree's now; a tree changed after all
  // is not the walk's.
  it->second.stamp = ctx_->visit_stamp;
  if (!same_tree(it->second, ctx_)) g_walks.erase(it);
}

bool tree_collect_all_from_walk(std::vector<TriRecord*>&& recs, TriCell** list, int* count,
                                MeshContext* ctx, std::vector<TriRecord*>* taken) {
  const std::size_t n = recs.size();
  taken->clear();
  if (n == 0) {
    *taken = std::move(recs);
    return true;
  }
  // The cells one push after another would take, in walk order: the first
  // record met gets the first cell and ends last in the list.
  std::unique_ptr<TriCell*[]> cells;
  try {
    cells = std::make_unique_for_overwrite<TriCell*[]>(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (tricells_take_run(cells.get(), n, true) != n) return false;
  const uint32_t stamp = ctx->visit_stamp;
  trilist_push_run(list, cells.get(), n, recs.data(), true, &stamp, 16384);
  if (count) *count += static_cast<int>(n);
  *taken = std::move(recs);
  return true;
}
