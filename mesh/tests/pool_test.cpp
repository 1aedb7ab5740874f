#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"

namespace mesh_pool_test {

namespace {

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { mesh_pools_release_all(); }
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
        count = mesh_pool_take_run(POOL_VERTEX, got.size(), got.data());
      }
      mesh_alloc_fail_after(-1);
      for (int i = 0; i < 100; ++i) got.push_back(mesh_pool_alloc(POOL_VERTEX));
      const CarvedSlots slots(POOL_VERTEX);
      ASSERT_TRUE(slots.made_in_order);
      std::string& w = ways[way];
      w = std::to_string(count) + " live " + std::to_string(mesh_pool_live(POOL_VERTEX)) + ":";
      for (const void* p : got) w += " " + (p ? std::to_string(slots.index(p)) : std::string("-"));
    }
    EXPECT_EQ(ways[1], ways[0]);
    EXPECT_EQ(ways[0].rfind(countdown < 0 ? "40000 " : "2500 ", 0), 0u) << ways[0].substr(0, 20);
  }
}

// What a run of takes handed out, pool-independently: an object freed
// before (its place among the objects made first), the slot after the last
// fresh one, or a fresh one elsewhere (a new chunk).
std::vector<long> taken_shape(const std::vector<void*>& taken, const std::vector<void*>& made) {
  std::unordered_map<const void*, long> place;
  for (std::size_t i = 0; i < made.size(); ++i) place.emplace(made[i], static_cast<long>(i));
  std::vector<long> out;
  const char* fresh = nullptr;
  for (void* p : taken) {
    if (const auto it = place.find(p); it != place.end()) {
      out.push_back(it->second);
      continue;
    }
    const auto* c = static_cast<const char*>(p);
    out.push_back(fresh && c == fresh + sizeof(TriCell) ? -1 : -2);
    fresh = c;
  }
  return out;
}

// A pool of cells with a scrambled free list: 3000 made, 1200 of them
// freed in a shuffled order.
std::vector<void*> scrambled_cells() {
  std::vector<void*> made;
  for (int i = 0; i < 3000; ++i) made.push_back(mesh_pool_alloc(POOL_CELL));
  std::vector<std::size_t> order(made.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 rng(7);
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i = 0; i < 1200; ++i) mesh_pool_free(POOL_CELL, made[order[i]]);
  return made;
}

// A run of takes hands out the objects one take after another would, in
// that order (the free list, the newest chunk's rest, new chunks), and the
// takes after it go on from there; a running countdown stops it where the
// takes would stop.
TEST_F(PoolTest, TakeRunHandsOutWhatTakesOneAfterAnotherWould) {
  constexpr std::size_t kRun = 40000, kAfter = 50;
  for (std::size_t cut : {std::size_t{0}, std::size_t{700}, std::size_t{1500}}) {
    SCOPED_TRACE(cut);
    std::vector<long> one_by_one;
    std::size_t live = 0;
    {
      const std::vector<void*> made = scrambled_cells();
      std::vector<void*> taken;
      if (cut) mesh_alloc_fail_after(static_cast<long>(cut));
      for (std::size_t k = 0; k < kRun; ++k)
        if (void* p = mesh_pool_take(POOL_CELL)) taken.push_back(p);
      mesh_alloc_fail_after(-1);
      for (std::size_t k = 0; k < kAfter; ++k) taken.push_back(mesh_pool_take(POOL_CELL));
      one_by_one = taken_shape(taken, made);
      live = mesh_pool_live(POOL_CELL);
      mesh_pools_release_all();
    }
    const std::vector<void*> made = scrambled_cells();
    std::vector<void*> taken(kRun);
    if (cut) mesh_alloc_fail_after(static_cast<long>(cut));
    taken.resize(mesh_pool_take_run(POOL_CELL, kRun, taken.data()));
    mesh_alloc_fail_after(-1);
    EXPECT_EQ(taken.size(), cut ? cut : kRun);
    for (std::size_t k = 0; k < kAfter; ++k) taken.push_back(mesh_pool_take(POOL_CELL));
    EXPECT_EQ(taken_shape(taken, made), one_by_one);
    EXPECT_EQ(mesh_pool_live(POOL_CELL), live);
    mesh_pools_release_all();
  }
}

// Objects given back in a run come out of the pool again as they would
// after one free after another (the last given back first, then what the
// pool held before); small and long runs, on one core and on eight.
TEST_F(PoolTest, FreeRunGivesBackAsFreesOneAfterAnotherWould) {
  for (int threads : {1, 8})
    for (std::size_t n : {std::size_t{1}, std::size_t{300}, std::size_t{100000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n));
      tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
      std::vector<long> shapes[2];
      for (int at_once : {0, 1}) {
        std::vector<void*> made = scrambled_cells();
        std::vector<void*> objs;
        for (std::size_t k = 0; k < n; ++k) objs.push_back(mesh_pool_alloc(POOL_CELL));
        std::mt19937 rng(11);
        std::shuffle(objs.begin(), objs.end(), rng);
        made.insert(made.end(), objs.begin(), objs.end());
        const std::size_t live = mesh_pool_live(POOL_CELL);
        if (at_once)
          mesh_pool_free_run(POOL_CELL, objs.data(), objs.size());
        else
          for (void* p : objs) mesh_pool_free(POOL_CELL, p);
        EXPECT_EQ(mesh_pool_live(POOL_CELL), live - n);
        std::vector<void*> back;
        for (std::size_t k = 0; k < n + 2000; ++k) back.push_back(mesh_pool_take(POOL_CELL));
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(back[k], objs[n - 1 - k]) << k;
        shapes[at_once] = taken_shape(back, made);
        mesh_pools_release_all();
      }
      EXPECT_EQ(shapes[1], shapes[0]);
    }
}

}  // namespace

}  // namespace mesh_pool_test
