// The neighbour check over a whole tree and over a long list of a real model:
// sound links stay and every record of the tree is stamped; a one-sided link
// and a link without a shared edge are dropped as one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/repair/tests/repair_stage_fixture.h"
#include "mesh/treequery.h"
#include "mesh/triangles.h"

namespace mesh_repair_neighbour_check_test {

namespace {

enum class Fault { kNone, kOneSided, kNoSharedEdge };
enum class Over { kTree, kList };

struct Case {
  Fault fault;
  Over over;
};

class NeighbourCheckTest : public RepairStageTest, public ::testing::WithParamInterface<Case> {
 protected:
  std::vector<TopoTriangle*> tris() {
    std::vector<TopoTriangle*> out;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      out.push_back(t);
      return true;
    });
    return out;
  }
  static std::vector<TopoTriangle*> links(const std::vector<TopoTriangle*>& tris) {
    std::vector<TopoTriangle*> out;
    for (const TopoTriangle* t : tris) out.insert(out.end(), t->nb, t->nb + 3);
    return out;
  }
};

TEST_P(NeighbourCheckTest, DropsExactlyTheUnsoundLinks) {
  const std::filesystem::path data = test_data();
  if (data.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(start_file({"-I0", "-g", "1000", "-G", "0.0", "-b", "0.01", "-u1", "-m", "0.0001"},
                         data / "defects/example010-overlap.stl"));
  std::vector<TopoTriangle*> all = tris();
  ASSERT_GT(all.size(), 16384u);  // long enough for the check on all cores

  // A linked triangle far into the walk and its neighbour over edge i.
  TopoTriangle* t = nullptr;
  int i = 0;
  for (std::size_t k = all.size() / 2; k < all.size() && !t; ++k)
    for (int e = 0; e < 3 && !t; ++e)
      if (all[k]->nb[e] && all[k]->nb[(e + 1) % 3]) {
        t = all[k];
        i = e;
      }
  ASSERT_NE(t, nullptr);
  std::vector<TopoTriangle*> expected = links(all);
  auto slot = [&](const TopoTriangle* u, int e) -> TopoTriangle*& {
    for (std::size_t k = 0; k < all.size(); ++k)
      if (all[k] == u) return expected[3 * k + static_cast<std::size_t>(e)];
    ADD_FAILURE() << "triangle not in the tree";
    return expected[0];
  };
  const Case c = GetParam();
  if (c.fault == Fault::kOneSided) {
    // t's neighbour forgets t: t's link to it goes.
    TopoTriangle* n = t->nb[i];
    for (int j = 0; j < 3; ++j)
      if (n->nb[j] == t) {
        n->nb[j] = nullptr;
        slot(n, j) = nullptr;
      }
    slot(t, i) = nullptr;
  } else if (c.fault == Fault::kNoSharedEdge) {
    // t names its other neighbour over edge i too: both links between them
    // go, and the one of its former neighbour there, now one-sided.
    TopoTriangle* n = t->nb[(i + 1) % 3];
    TopoTriangle* m = t->nb[i];
    t->nb[i] = n;
    for (int j = 0; j < 3; ++j)
      if (m->nb[j] == t) slot(m, j) = nullptr;
    slot(t, i) = nullptr;
    slot(t, (i + 1) % 3) = nullptr;
    for (int j = 0; j < 3; ++j)
      if (n->nb[j] == t) slot(n, j) = nullptr;
  }

  const uint32_t before = ctx->visit_stamp;
  if (c.over == Over::kTree) {
    ASSERT_EQ(trilist_check_neighbours(nullptr, ctx), 1);
    EXPECT_GT(ctx->visit_stamp, before);
    bool stamped = true;
    for (TreeNode* leaf : tree_leaves_in_order(ctx->tree))
      for (const TriCell* cell = leaf->tris; cell; cell = cell->next)
        stamped = stamped && cell->tri->stamp == ctx->visit_stamp;
    EXPECT_TRUE(stamped);
  } else {
    TriCell* list = nullptr;
    ++ctx->visit_stamp;
    ASSERT_EQ(tree_collect_all(ctx->tree, &list, nullptr, ctx), 1);
    ASSERT_EQ(trilist_check_neighbours(list, ctx), 1);
    trilist_free(&list, ctx);
  }
  EXPECT_TRUE(links(all) == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NeighbourCheckTest,
                         ::testing::Values(Case{Fault::kNone, Over::kTree},
                                           Case{Fault::kOneSided, Over::kTree},
                                           Case{Fault::kNoSharedEdge, Over::kTree},
                                           Case{Fault::kNone, Over::kList},
                                           Case{Fault::kOneSided, Over::kList},
                                           Case{Fault::kNoSharedEdge, Over::kList}));

}  // namespace

}  // namespace mesh_repair_neighbour_check_test
