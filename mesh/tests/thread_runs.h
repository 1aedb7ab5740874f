// Helpers for the tests that run the kernel on the shared models with a
// capped number of threads.
#pragma once

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

// The shared test models' folder (RV_TEST_DATA); empty when it is not set.
inline std::filesystem::path test_data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? std::filesystem::path(d) : std::filesystem::path();
}

// Every ".stl" file below dir, sorted.
inline std::vector<std::filesystem::path> stl_models(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".stl") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// At most `threads` threads while the object lives.
class ThreadCap {
 public:
  explicit ThreadCap(int threads)
      : cap_(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads)) {}

 private:
  tbb::global_control cap_;
};

// Every node of the tree (box, split mark, count, triangle ids in list order)
// and the context's counts.
inline std::vector<int64_t> tree_words(MeshContext* ctx) {
  std::vector<int64_t> w{ctx->tri_count, ctx->max_depth, ctx->max_leaf, ctx->leaf_cells,
                         ctx->last_id,   ctx->depth_limit, ctx->bucket_size};
  std::vector<const TreeNode*> stack{ctx->tree};
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    for (float f : n->box) {
      uint32_t b = 0;
      std::memcpy(&b, &f, sizeof b);
      w.push_back(b);
    }
    w.push_back(n->split_retry);
    w.push_back(n->count);
    w.push_back(n->left != nullptr);
    for (const TriCell* c = n->tris; c; c = c->next) w.push_back(c->tri->topo->id);
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
    }
  }
  return w;
}
