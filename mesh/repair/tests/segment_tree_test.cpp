#include "mesh/repair/segment_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace mesh_repair_segment_tree_test {

namespace {

SegmentTree::Item item_of(int32_t id, float x0, float y0, float z0, float x1, float y1,
                          float z1) {
  SegmentTree::Item it{id, {std::min(x0, x1), std::min(y0, y1), std::min(z0, z1),
                            std::max(x0, x1), std::max(y0, y1), std::max(z0, z1)}};
  return it;
}

std::vector<int32_t> found(const SegmentTree& t, const float* box) {
  std::vector<int32_t> out;
  t.query(box, [&](const SegmentTree::Item& it) { out.push_back(it.id); });
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int32_t> brute(const std::vector<SegmentTree::Item>& items, const float* box) {
  std::vector<int32_t> out;
  for (const SegmentTree::Item& it : items)
    if (it.id >= 0 && SegmentTree::meets(it.box, box)) out.push_back(it.id);
  std::sort(out.begin(), out.end());
  return out;
}

// Segments of a fan that all meet at one point, then items added and
// removed: every query finds exactly the boxes that meet it.
TEST(SegmentTreeTest, QueriesFindEveryBoxThatMeets) {
  const double pi = 3.14159265358979323846;
  std::vector<SegmentTree::Item> items;
  for (int k = 0; k < 400; ++k) {
    const double a = 2 * pi * k / 400;
    items.push_back(item_of(k, 0, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))));
  }
  SegmentTree t;
  t.build(items);
  EXPECT_EQ(t.size(), 400u);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.2f, 1.2f);
  auto check = [&](int queries) {
    for (int n = 0; n < queries; ++n) {
      const float x = u(rng), y = u(rng), z = u(rng), r = std::fabs(u(rng)) * 0.05f;
      const float box[6] = {x - r, y - r, z - r, x + r, y + r, z + r};
      EXPECT_EQ(found(t, box), brute(items, box));
    }
    const float all[6] = {-2, -2, -2, 2, 2, 2};
    EXPECT_EQ(found(t, all).size(), t.size());
  };
  check(300);
  for (int k = 400; k < 1400; ++k) {
    items.push_back(item_of(k, u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)));
    t.insert(k, items.back().box);
  }
  check(300);
  for (int k = 0; k < 1400; k += 3) {
    t.remove(k);
    EXPECT_FALSE(t.holds(k));
    items[std::size_t(k)].id = -1;
  }
  t.remove(5000);  // never in it
  EXPECT_EQ(t.size(), 1400u - 467u);
  check(300);
}

// Ids taken out and put back with a new box (a segment that moved), and
// put back without being taken out first: each id is found once, by its
// new box only.
TEST(SegmentTreeTest, IdsPutBackMoveTheirBoxes) {
  std::vector<SegmentTree::Item> items;
  for (int k = 0; k < 100; ++k)
    items.push_back(item_of(k, float(k), 0, 0, float(k) + 0.5f, 1, 1));
  SegmentTree t;
  t.build(items);
  for (int k = 0; k < 100; k += 2) {
    if (k % 4 == 0) t.remove(k);
    items[std::size_t(k)] = item_of(k, float(k), 5, 5, float(k) + 0.5f, 6, 6);
    t.insert(k, items[std::size_t(k)].box);
    EXPECT_TRUE(t.holds(k));
  }
  EXPECT_EQ(t.size(), 100u);
  const float all[6] = {-1, -1, -1, 101, 7, 7};
  EXPECT_EQ(found(t, all), brute(items, all));
  EXPECT_EQ(found(t, all).size(), 100u);
  for (int k = 0; k < 100; ++k) {
    const float at[6] = {float(k) + 0.25f, 0.5f, 0.5f, float(k) + 0.25f, 0.5f, 0.5f};
    const float moved[6] = {float(k) + 0.25f, 5.5f, 5.5f, float(k) + 0.25f, 5.5f, 5.5f};
    EXPECT_EQ(found(t, at), k % 2 ? std::vector<int32_t>{k} : std::vector<int32_t>{});
    EXPECT_EQ(found(t, moved), k % 2 ? std::vector<int32_t>{} : std::vector<int32_t>{k});
  }
}

// A box that is not a number among ordinary ones: the tree still splits
// (the sort stays sound) and finds every ordinary box.
TEST(SegmentTreeTest, BoxNotANumberLeavesTheOthersFound) {
  std::vector<SegmentTree::Item> items;
  for (int k = 0; k < 20; ++k)
    items.push_back(item_of(k, float(k % 5), float(k / 5), 0, float(k % 5) + 0.5f,
                            float(k / 5) + 0.5f, 0.5f));
  items[7].box[0] = items[7].box[3] = NAN;
  SegmentTree t;
  t.build(items);
  EXPECT_EQ(t.size(), 20u);
  items[7].id = -1;  // whether it is found is not asked
  auto ordinary = [&](const float* box) {
    std::vector<int32_t> out = found(t, box);
    out.erase(std::remove(out.begin(), out.end(), 7), out.end());
    return out;
  };
  for (int k = 0; k < 20; ++k) {
    if (k == 7) continue;
    const float* b = items[std::size_t(k)].box;
    EXPECT_EQ(ordinary(b), brute(items, b));
  }
  const float all[6] = {-1, -1, -1, 6, 6, 1};
  EXPECT_EQ(ordinary(all), brute(items, all));
  t.remove(7);
  t.insert(20, items[0].box);
  items.push_back(item_of(20, 0, 0, 0, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(found(t, all), brute(items, all));
}

TEST(SegmentTreeTest, EmptyTreeTakesItems) {
  SegmentTree t;
  t.build({});
  const float box[6] = {0, 0, 0, 1, 1, 1};
  EXPECT_TRUE(found(t, box).empty());
  t.insert(3, box);
  EXPECT_EQ(found(t, box), std::vector<int32_t>{3});
  EXPECT_TRUE(t.holds(3));
}

}  // namespace

}  // namespace mesh_repair_segment_tree_test
