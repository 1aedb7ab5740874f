#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mesh/pool.h"
#include "mesh/triangles.h"

namespace mesh_pool_test {

namespace {

class PoolTest : public ::testing::Test {
 protected:
  void TearDown() override { mesh_pools_release_all(); }
};

// Objects carved one by one over several growing chunks and blocks of both
// sizes (calloc'd and mapped) get distinct slot numbers below the total.
TEST_F(PoolTest, SlotNumbersAreDistinctAcrossChunksAndBlocks) {
  std::vector<const void*> objs;
  for (int i = 0; i < 3000; ++i) objs.push_back(mesh_pool_alloc(POOL_VERTEX));
  for (std::size_t n : {std::size_t{1}, std::size_t{10}, std::size_t{200000}}) {
    auto* block = static_cast<MeshVertex*>(mesh_pool_alloc_block(POOL_VERTEX, n));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < n; i += (n > 100 ? 97 : 1)) objs.push_back(block + i);
    objs.push_back(block + n - 1);
  }
  for (int i = 0; i < 1000; ++i) objs.push_back(mesh_pool_alloc(POOL_VERTEX));
  const MeshPoolSlots s = mesh_pool_slots(POOL_VERTEX);
  EXPECT_GT(s.base.size(), 4u);
  EXPECT_TRUE(std::is_sorted(s.base.begin(), s.base.end()));
  EXPECT_LE(s.total * sizeof(MeshVertex), mesh_pool_reserved(POOL_VERTEX));
  std::set<std::size_t> seen;
  for (const void* p : objs) {
    const std::size_t k = s.index(p);
    EXPECT_LT(k, s.total);
    seen.insert(k);
  }
  const std::set<const void*> distinct(objs.begin(), objs.end());
  EXPECT_EQ(seen.size(), distinct.size());
}

TEST_F(PoolTest, SlotsOfAnEmptyPoolAreNone) {
  const MeshPoolSlots s = mesh_pool_slots(POOL_TRIANGLE);
  EXPECT_EQ(s.total, 0u);
  EXPECT_TRUE(s.base.empty());
}

// A release of large blocks written here and there gives every chunk back,
// and the pool serves fresh zeroed objects after it.
TEST_F(PoolTest, ReleaseOfLargeBlocksGivesEveryChunkBack) {
  const std::size_t n = 700000;  // above 64 MiB of triangles
  auto* tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, n));
  ASSERT_NE(tris, nullptr);
  for (std::size_t i = 0; i < n; i += 1000) tris[i].id = static_cast<int32_t>(i + 1);
  auto* v = static_cast<MeshVertex*>(mesh_pool_alloc_block(POOL_VERTEX, 200000));
  ASSERT_NE(v, nullptr);
  v[199999].refs = 3;
  EXPECT_GE(mesh_pool_reserved(POOL_TRIANGLE), n * sizeof(TopoTriangle));
  mesh_pools_release_all();
  for (int k = 0; k < POOL_KIND_COUNT; ++k) {
    EXPECT_EQ(mesh_pool_reserved(static_cast<MeshPoolKind>(k)), 0u) << "pool " << k;
    EXPECT_EQ(mesh_pool_live(static_cast<MeshPoolKind>(k)), 0u) << "pool " << k;
  }
  auto* t = pool_new<TopoTriangle>(POOL_TRIANGLE);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 0);
}

// A trim gives back the large chunks of pools whose objects all went back
// and keeps those of a pool with a live object.
TEST_F(PoolTest, TrimGivesBackOnlyEmptyPools) {
  const std::size_t n = 700000;
  auto* tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, n));
  auto* recs = static_cast<TriRecord*>(mesh_pool_alloc_block(POOL_RECORD, n));
  ASSERT_NE(tris, nullptr);
  ASSERT_NE(recs, nullptr);
  for (std::size_t i = 0; i < n; i += 512) recs[i].refs = 1;
  for (std::size_t i = 0; i < n; ++i) mesh_pool_free(POOL_TRIANGLE, tris + i);
  for (std::size_t i = 1; i < n; ++i) mesh_pool_free(POOL_RECORD, recs + i);
  mesh_pools_trim();
  EXPECT_EQ(mesh_pool_reserved(POOL_TRIANGLE), 0u);
  EXPECT_GE(mesh_pool_reserved(POOL_RECORD), n * sizeof(TriRecord));
  EXPECT_EQ(recs[0].refs, 1);
  mesh_pool_free(POOL_RECORD, recs);
  mesh_pools_trim();
  EXPECT_EQ(mesh_pool_reserved(POOL_RECORD), 0u);
}

// Objects taken many at once are those taken one by one would be, in the
// same order: from the free list, the newest chunk's rest and new chunks;
// the pool goes on the same after; under an allocation countdown both stop
// at the same object.
TEST_F(PoolTest, TakingManyAtOnceHandsOutWhatOneByOneWould) {
  for (long countdown : {-1L, 2500L}) {
    std::string ways[2];
    for (int way = 0; way < 2; ++way) {
      SCOPED_TRACE("countdown " + std::to_string(countdown) + " way " + std::to_string(way));
      mesh_pools_release_all();
      std::vector<void*> made;
      for (int i = 0; i < 5000; ++i) made.push_back(mesh_pool_alloc(POOL_VERTEX));
      std::mt19937 rng(3);
      std::shuffle(made.begin(), made.end(), rng);
      for (std::size_t i = 0; i < made.size() / 3; ++i) mesh_pool_free(POOL_VERTEX, made[i]);
      mesh_alloc_fail_after(countdown);
      std::vector<void*> got(40000, nullptr);
      std::size_t count = 0;
      if (way == 0) {
        while (count < got.size() && (got[count] = mesh_pool_take(POOL_VERTEX)) != nullptr) ++count;
      } else {
        count = mesh_pool_take_n(POOL_VERTEX, got.size(), got.data());
      }
      mesh_alloc_fail_after(-1);
      for (int i = 0; i < 100; ++i) got.push_back(mesh_pool_alloc(POOL_VERTEX));
      const MeshPoolSlots slots = mesh_pool_slots(POOL_VERTEX);
      std::string& w = ways[way];
      w = std::to_string(count) + " live " + std::to_string(mesh_pool_live(POOL_VERTEX)) + ":";
      for (const void* p : got) w += " " + (p ? std::to_string(slots.index(p)) : std::string("-"));
    }
    EXPECT_EQ(ways[1], ways[0]);
    EXPECT_EQ(ways[0].rfind(countdown < 0 ? "40000 " : "2500 ", 0), 0u) << ways[0].substr(0, 20);
  }
}

}  // namespace

}  // namespace mesh_pool_test
