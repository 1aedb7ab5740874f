// Walks over the spatial tree of a mesh context, explicit stack, never
// recursion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

// Calls fn(TreeNode* leaf) for each leaf of the tree under root, left before
// right, with stack as the walk's stack (cleared first). With a box, only
// nodes whose boxes meet it on the first dims axes are entered. fn answers
// false to end the walk; answers false then, true otherwise.
template <class Fn>
bool tree_walk_leaves(TreeNode* root, const float* box, int dims, std::vector<TreeNode*>& stack,
                      Fn&& fn) {
  stack.clear();
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (box && !box_overlaps_inline(n->box, box, dims)) continue;
    if (n->left || n->right) {
      if (n->right) stack.push_back(n->right);
      if (n->left) stack.push_back(n->left);
      continue;
    }
    if (!fn(n)) return false;
  }
  return true;
}

// As above, with a stack of its own.
template <class Fn>
bool tree_walk_leaves(TreeNode* root, const float* box, int dims, Fn&& fn) {
  std::vector<TreeNode*> stack;
  return tree_walk_leaves(root, box, dims, stack, fn);
}

// Calls fn(TriRecord*) once for each record of the tree under root that has a
// topology triangle, under a fresh visit stamp, leaves left before right. With
// a box, only nodes and records whose boxes meet it on all three axes are
// visited (records are stamped before their box test). fn answers false to end
// the walk. Nothing happens (no new stamp) without root or ctx.
template <class Fn>
void tree_walk_records(TreeNode* root, MeshContext* ctx, const float* box, Fn&& fn) {
  if (!root || !ctx) return;
  const uint32_t stamp = ++ctx->visit_stamp;
  tree_walk_leaves(root, box, 3, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || r->stamp == stamp) continue;
      r->stamp = stamp;
      if (!r->topo || (box && !box_overlaps_inline(r->box, box, 3))) continue;
      if (!fn(r)) return false;
    }
    return true;
  });
}

// Every node of the tree under root: done = value.
inline void tree_set_all_done(TreeNode* root, uint32_t value) {
  std::vector<TreeNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    n->done = value;
    if (n->left) stack.push_back(n->left);
    if (n->right) stack.push_back(n->right);
  }
}

// Appends the leaves of the tree under n (not null) to leaves, left before
// right. Throws std::bad_alloc.
inline void tree_gather_leaves(TreeNode* n, std::vector<TreeNode*>& leaves) {
  if (n->left) {
    tree_gather_leaves(n->left, leaves);
    tree_gather_leaves(n->right, leaves);
  } else {
    leaves.push_back(n);
  }
}

// Stamps r unless it holds stamp already: true for the one caller, of those
// racing on all cores, that stamped it.
inline bool record_stamp_first(TriRecord* r, uint32_t stamp) {
  std::atomic_ref<uint32_t> st(r->stamp);
  uint32_t seen = st.load(std::memory_order_relaxed);
  return seen != stamp && st.compare_exchange_strong(seen, stamp, std::memory_order_relaxed);
}

// The records of up to n cells from c on into recs, each fetched ahead (cells
// without a record skipped); c moves past them. Answers how many.
inline std::size_t take_leaf_records(TriCell*& c, TriRecord** recs, std::size_t n) {
  std::size_t k = 0;
  for (; c && k < n; c = c->next) {
    if (!c->tri) continue;
    __builtin_prefetch(c->tri);
    recs[k++] = c->tri;
  }
  return k;
}
