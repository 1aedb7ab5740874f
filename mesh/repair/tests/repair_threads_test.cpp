// The repair run's floods (shells, orientation) give the same mesh with one
// thread and with eight, and with their big-level and parallel paths forced
// or kept off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/orient.h"
#include "mesh/shells.h"
#include "mesh/repair/tests/repair_stage_fixture.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/triangles.h"

namespace mesh_repair_repair_threads_test {

namespace fs = std::filesystem;

namespace {

// Everything a run leaves in its triangles and items, in tree order.
struct Snapshot {
  std::vector<int64_t> words;
  std::string printed;
  bool operator==(const Snapshot&) const = default;
};

int64_t bits_of(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}
int64_t bits_of(double d) {
  int64_t u = 0;
  std::memcpy(&u, &d, 8);
  return u;
}

// How a run is made: threads, the orientation's parallel level, flood-only
// shells.
struct Setting {
  int threads;
  std::size_t level;
  bool flood_only;
};

class RepairThreadsTest : public RepairStageTest {
 protected:
  void TearDown() override {
    orient_set_parallel_level(kOrientParallelLevel);
    shells_set_flood_only(0);
    RepairStageTest::TearDown();
  }

  Snapshot take() {
    Snapshot s;
    s.printed = out;
    int err = 0;
    if (!meshmend_items(&err, ctx)) ADD_FAILURE() << "the error items were not numbered";
    std::unordered_map<const TopoTriangle*, int64_t> index;
    std::vector<TopoTriangle*> tris;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      index.emplace(t, static_cast<int64_t>(tris.size()));
      tris.push_back(t);
      return true;
    });
    for (TopoTriangle* t : tris) {
      for (const MeshVertex* v : t->v)
        for (float c : {v->x, v->y, v->z}) s.words.push_back(bits_of(c));
      for (float c : t->normal) s.words.push_back(bits_of(c));
      for (uint8_t b : t->status) s.words.push_back(b);
      s.words.push_back(t->shell);
      for (const TopoTriangle* n : t->nb) {
        auto it = index.find(n);
        s.words.push_back(it == index.end() ? -1 : it->second);
      }
    }
    const ErrorItemList& items = error_items();
    s.words.push_back(items.count);
    for (int32_t i = 0; i < items.count; ++i) {
      const ErrorItem& r = items.records[i];
      s.words.insert(s.words.end(), {r.number, r.tri_count, r.open_count, r.kind, r.low_id,
                                     r.dup_count, bits_of(r.area)});
      for (float b : r.box) s.words.push_back(bits_of(b));
      auto it = index.find(r.first);
      s.words.push_back(it == index.end() ? -1 : it->second);
    }
    const RepairRunState* rs = ctx->run_state;
    s.words.insert(s.words.end(), {rs->orient_components, rs->orient_inconsistent,
                                   rs->orient_normals, rs->inconsistent_edges.count});
    return s;
  }

  // Auto Repair's run of the tool on the file.
  Snapshot repair(const fs::path& path, const Setting& setting) {
    ThreadCap cap(setting.threads);
    orient_set_parallel_level(setting.level);
    shells_set_flood_only(setting.flood_only ? 1 : 0);
    reset();
    out.clear();
    Snapshot s;
    if (!start_file({"-I0", "-g", "1000", "-G", "0.0", "-b", "0.01", "-u1", "-m", "0.0001"}, path)) {
      ADD_FAILURE() << path << ": the topology was not built\n" << out;
      return s;
    }
    if (!meshmend_repair("Repair", "Stitch", "Smooth", "Gaps", 0, "Check", 0, ctx)) {
      printed();
      ADD_FAILURE() << path << ": the repair failed\n" << out;
      return s;
    }
    printed();
    return take();
  }
};

const std::vector<std::string> kModels = {
    "defects/logo-flipped.stl",      "defects/logo-holes.stl",        "defects/logo-slit.stl",
    "defects/example010-flipped.stl", "defects/example010-holes.stl", "defects/example010-dups.stl",
    "defects/example010-overlap.stl", "defects/example010-slit.stl",
    "admesh/block-normal-directions-bad.stl",
    "admesh/conveyor-fill-holes-bad.stl", "admesh/hourglass-normal-directions-bad.stl",
    "admesh/conveyor-remove-unconnected-bad.stl",
};

TEST_F(RepairThreadsTest, RepairGivesTheSameMeshWithOneAndEightThreads) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  for (const std::string& name : kModels) {
    const fs::path path = dir / name;
    ASSERT_TRUE(fs::exists(path)) << path;
    SCOPED_TRACE(name);
    // One by one as the flood always went; then every level in parallel.
    const Snapshot one = repair(path, {1, kNever, false});
    ASSERT_FALSE(one.words.empty());
    EXPECT_TRUE(repair(path, {8, 1, false}) == one);
    EXPECT_TRUE(repair(path, {8, 128, false}) == one);
    EXPECT_TRUE(repair(path, {8, 1024, false}) == one);
    EXPECT_TRUE(repair(path, {1, 1, false}) == one);
  }
}

// The parallel shell numbering finds the flood's shells: the same numbers,
// seeds, counts and boxes; the areas are summed in another order.
TEST_F(RepairThreadsTest, ParallelShellsAreTheFloodsShells) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const std::string& name : kModels) {
    const fs::path path = dir / name;
    ASSERT_TRUE(fs::exists(path)) << path;
    SCOPED_TRACE(name);
    ASSERT_TRUE(start_file({"-m", "0.0001"}, path)) << out;
    auto number = [&](bool flood) {
      shells_set_flood_only(flood ? 1 : 0);
      ErrorItemList& items = error_items();
      int err = 0;
      EXPECT_EQ(error_items_build(0, &items, &err, ctx), 1);
      std::vector<int32_t> shells;
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        shells.push_back(t->shell);
        EXPECT_EQ(t->mark, 0);
        return true;
      });
      std::vector<ErrorItem> records(items.records, items.records + items.count);
      return std::make_pair(shells, records);
    };
    const auto flood = number(true);
    const auto parallel = number(false);
    EXPECT_EQ(flood.first, parallel.first);
    ASSERT_EQ(flood.second.size(), parallel.second.size());
    for (std::size_t i = 0; i < flood.second.size(); ++i) {
      const ErrorItem& a = flood.second[i];
      const ErrorItem& b = parallel.second[i];
      EXPECT_EQ(a.number, b.number);
      EXPECT_EQ(a.first, b.first);
      EXPECT_EQ(a.tri_count, b.tri_count);
      EXPECT_EQ(a.open_count, b.open_count);
      EXPECT_EQ(a.dup_count, b.dup_count);
      EXPECT_EQ(a.overlap_count, b.overlap_count);
      EXPECT_EQ(a.isect_count, b.isect_count);
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.low_id, b.low_id);
      EXPECT_EQ(std::memcmp(a.box, b.box, sizeof a.box), 0);
      EXPECT_NEAR(a.area, b.area, 1e-9 * a.area);
    }
    shells_set_flood_only(0);
    reset();
    out.clear();
  }
}

// After a repair that filled a gap the items are numbered again when asked
// for: one closed piece of twelve triangles.
TEST_F(RepairThreadsTest, ItemsAfterARepairAreNumberedWhenAskedFor) {
  ASSERT_TRUE(start({"-m", "0.00001", "-g", "1e9", "-G", "0.0"}, cube_without_facet()));
  ASSERT_EQ(error_items().count, 1);
  EXPECT_EQ(error_items().records[0].tri_count, 11);
  ASSERT_EQ(meshmend_repair("Repair", "Stitch", "Smooth", "Gaps", 0, "Check", 0, ctx), 1);
  int err = 0;
  ErrorItemList* items = meshmend_items(&err, ctx);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->count, 1);
  EXPECT_EQ(items->records[0].tri_count, 12);
  EXPECT_EQ(items->records[0].open_count, 0);
  int32_t shell_one = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    shell_one += t->shell == 1 ? 1 : 0;
    return true;
  });
  EXPECT_EQ(shell_one, 12);
}

// The numbering's count of triangles with three neighbours is the run's count.
TEST_F(RepairThreadsTest, ShellNumberingCountsTheLinkedTriangles) {
  ASSERT_TRUE(start({"-m", "0.0001"}, grid_box_facets({0, 0, 0}, {10, 7, 5}, 40, {"z+"})));
  const int32_t expected = meshmend_count_linked(ctx);
  ASSERT_GT(expected, 0);
  ASSERT_LT(expected, static_cast<int32_t>(ctx->tri_count));
  int32_t linked = -1;
  int err = 0;
  bool reset = false;
  ASSERT_EQ(error_items_build_counting(&error_items(), &linked, &reset, &err, ctx), 1);
  EXPECT_EQ(linked, expected);
  EXPECT_FALSE(reset);
  shells_set_flood_only(1);
  reset = true;
  ASSERT_EQ(error_items_build_counting(&error_items(), &linked, &reset, &err, ctx), 1);
  EXPECT_EQ(linked, -1);  // the flood does neither
  EXPECT_FALSE(reset);
}

// Resetting the normal bits while numbering leaves what tree_reset_normals
// leaves.
TEST_F(RepairThreadsTest, ShellNumberingResetsTheNormalsAsTheTreeResetDoes) {
  ASSERT_TRUE(start({"-m", "0.0001"}, grid_box_facets({0, 0, 0}, {10, 7, 5}, 40, {"z+"})));
  auto statuses = [&]() {
    std::vector<uint8_t> s;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      s.insert(s.end(), std::begin(t->status), std::end(t->status));
      return true;
    });
    return s;
  };
  auto mark_some = [&]() {
    int i = 0;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (i % 3 == 0) toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
      if (i % 5 == 0) toptri_set_bit(t, TRI_BIT_INVERTED_NORMAL);
      ++i;
      return true;
    });
  };
  mark_some();
  tree_reset_normals(ctx->tree);
  const std::vector<uint8_t> expected = statuses();
  mark_some();
  int32_t linked = -1;
  int err = 0;
  bool reset = true;
  ASSERT_EQ(error_items_build_counting(&error_items(), &linked, &reset, &err, ctx), 1);
  EXPECT_TRUE(reset);
  EXPECT_EQ(statuses(), expected);
}

}  // namespace

}  // namespace mesh_repair_repair_threads_test
