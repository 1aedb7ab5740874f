#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "mesh/pointer_map.h"

namespace mesh_pointer_map_test {

namespace {

// Random inserts, erases and finds against std::map, every key looked up
// after each step: keys from small pools, so that probe runs wrap round the
// table's end and erases shift entries back across it; the map grows from
// empty and is cleared between pools.
TEST(PointerMap, AgreesWithAnOrderedMap) {
  std::vector<int64_t> keys(300);
  std::mt19937 rng(7);
  PointerMap<const int64_t*, int> map;
  for (const std::size_t pool : {std::size_t{11}, std::size_t{23}, std::size_t{300}}) {
    SCOPED_TRACE(pool);
    map.clear();
    std::map<const int64_t*, int> want;
    for (int step = 0; step < 60000; ++step) {
      const int64_t* k = &keys[rng() % pool];
      switch (rng() % 3) {
        case 0: {
          const int v = static_cast<int>(rng() % 1000);
          const auto [slot, added] = map.emplace(k, v);
          const auto [it, fresh] = want.emplace(k, v);
          ASSERT_EQ(added, fresh) << step;
          ASSERT_EQ(slot->second, it->second) << step;
          break;
        }
        case 1:
          if (auto* slot = map.find(k)) {
            ASSERT_TRUE(want.erase(k)) << step;
            map.erase(slot);
          } else {
            ASSERT_FALSE(want.count(k)) << step;
          }
          break;
        default:
          map[k] += 1;
          want[k] += 1;
      }
      ASSERT_EQ(map.size(), want.size()) << step;
      for (std::size_t i = 0; i < pool; ++i) {
        const auto* slot = map.find(&keys[i]);
        const auto it = want.find(&keys[i]);
        ASSERT_EQ(slot != map.end(), it != want.end()) << step;
        if (slot) {
          ASSERT_EQ(slot->second, it->second) << step;
        }
      }
    }
  }
}

}  // namespace

}  // namespace mesh_pointer_map_test
