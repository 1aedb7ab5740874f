#include "util/boxtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "util/utilmem.h"

namespace util_boxtree_test {

namespace {

struct Counts {
  int items = 0;
  int nodes = 0;
};

int count_release(void* data, void*, int reason) {
  auto* c = static_cast<Counts*>(data);
  (reason == BOX_RELEASE_ITEM ? c->items : c->nodes)++;
  return 1;
}

BoxItem* new_item(float x0, float y0, float z0, float x1, float y1, float z1) {
  auto* it = static_cast<BoxItem*>(mm_malloc(sizeof(BoxItem)));
  box_item_init(it);
  float b[6] = {x0, y0, z0, x1, y1, z1};
  std::copy(b, b + 6, it->box);
  return it;
}

bool meets(const float* a, const float* b) {
  for (int i = 0; i < 3; ++i)
    if (a[i] > b[i + 3] || b[i] > a[i + 3]) return false;
  return true;
}

std::set<BoxItem*> collect_box(BoxTree* tree, const float* q) {
  BoxCell* list = nullptr;
  int n = 0;
  ++tree->visit_stamp;
  EXPECT_EQ(box_tree_collect_in_box(tree->root, q, &list, &n, tree), 1);
  std::set<BoxItem*> got;
  for (BoxCell* c = list; c; c = c->next) got.insert(c->item);
  EXPECT_EQ(static_cast<int>(got.size()), n);  // each item once
  box_list_free(&list, tree);
  return got;
}

int leaf_depth_of(const BoxNode* n, const float* p, int depth, const BoxNode** leaf) {
  if (!n->left) {
    *leaf = n;
    return depth;
  }
  const BoxNode* c = p[0] <= n->left->box[3] && p[1] <= n->left->box[4] &&
                             p[2] <= n->left->box[5]
                         ? n->left
                         : n->right;
  return leaf_depth_of(c, p, depth + 1, leaf);
}

class BoxTreeTest : public ::testing::Test {
 protected:
  Counts counts;
  BoxTree tree{};
  void SetUp() override {
    box_tree_state_reset();
    box_tree_init(3, &counts, count_release, nullptr, &tree);
  }
  void TearDown() override { box_tree_free(&tree); }
};

TEST_F(BoxTreeTest, InitAndCreate) {
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.depth_limit, 14);
  EXPECT_EQ(tree.bucket_size, 128);
  float box[6] = {0, 0, 0, 1, 1, 1};
  tree.root = box_tree_create(box, 0, 5, &tree);  // one of them zero: defaults kept
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(tree.bucket_size, 128);
  BoxNode* other = box_tree_create(box, 4, 6, &tree);
  EXPECT_EQ(tree.bucket_size, 4);
  EXPECT_EQ(tree.depth_limit, 6);
  EXPECT_EQ(box_node_release(other, &tree), 0);
  EXPECT_EQ(counts.nodes, 1);
  BoxTree t2{};
  box_tree_init(7, nullptr, nullptr, nullptr, &t2);
  EXPECT_EQ(t2.dims, 3u);
}

// Random items, small buckets: the box query finds exactly the items whose
// boxes meet the query box, before and after removals.
TEST_F(BoxTreeTest, QueryMatchesBruteForce) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> pos(0.0f, 100.0f), size(0.0f, 8.0f);
  float box[6] = {0, 0, 0, 108, 108, 108};
  tree.root = box_tree_create(box, 4, 10, &tree);
  std::vector<BoxItem*> items;
  for (int i = 0; i < 600; ++i) {
    float x = pos(rng), y = pos(rng), z = pos(rng);
    BoxItem* it = new_item(x, y, z, x + size(rng), y + size(rng), z + size(rng));
    box_item_addref(it);  // the test's own reference
    ASSERT_EQ(box_tree_insert(it, &tree), 1);
    items.push_back(it);
  }
  EXPECT_EQ(tree.count, 600);
  auto check = [&](int rounds) {
    for (int r = 0; r < rounds; ++r) {
      float x = pos(rng), y = pos(rng), z = pos(rng), s = size(rng) * 3;
      float q[6] = {x, y, z, x + s, y + s, z + s};
      std::set<BoxItem*> want;
      for (BoxItem* it : items)
        if (meets(it->box, q)) want.insert(it);
      EXPECT_EQ(collect_box(&tree, q), want) << r;
    }
  };
  check(60);
  // Remove every other item; the tree no longer finds them.
  std::vector<BoxItem*> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % 2) {
      box_tree_remove(items[i], &tree);
      EXPECT_EQ(items[i]->refs, 1);
      EXPECT_EQ(box_item_release(items[i], &tree), 1);
    } else {
      kept.push_back(items[i]);
    }
  }
  items = kept;
  EXPECT_EQ(tree.count, 300);
  check(60);
  // All items.
  BoxCell* all = nullptr;
  int n = 0;
  ++tree.visit_stamp;
  ASSERT_EQ(box_tree_collect_all(tree.root, &all, &n, &tree), 1);
  EXPECT_EQ(n, 300);
  // Collecting again with the same stamp gives nothing.
  BoxCell* again = nullptr;
  int m = 0;
  ASSERT_EQ(box_tree_collect_all(tree.root, &again, &m, &tree), 1);
  EXPECT_EQ(m, 0);
  box_list_free(&all, &tree);
  for (BoxItem* it : items) box_item_release(it, &tree);
  box_tree_free(&tree);
  EXPECT_EQ(counts.items, 600);
}

// A node splits at the middle of its longest side, whatever its depth.
TEST_F(BoxTreeTest, SplitsOnTheLongestSide) {
  struct Case {
    float box[6];
    int axis;
  } cases[] = {
      {{0, 0, 0, 10, 2, 1}, 0},  // long in x
      {{0, 0, 0, 1, 1, 1}, 0},   // cube: ties to x
      {{0, 0, 0, 1, 3, 3}, 1},   // y and z tie: y
      {{0, 0, 0, 1, 1, 5}, 2},
  };
  for (const Case& c : cases) {
    Counts cc;
    BoxTree t{};
    box_tree_init(3, &cc, count_release, nullptr, &t);
    t.root = box_tree_create(c.box, 1, 14, &t);
    // Two point items near the lower corner and near the upper corner.
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = c.box[i] + 0.1f * (c.box[i + 3] - c.box[i]);
      hi[i] = c.box[i] + 0.9f * (c.box[i + 3] - c.box[i]);
    }
    BoxItem* a = new_item(lo[0], lo[1], lo[2], lo[0], lo[1], lo[2]);
    BoxItem* b = new_item(hi[0], hi[1], hi[2], hi[0], hi[1], hi[2]);
    ASSERT_EQ(box_tree_insert(a, &t), 1);
    ASSERT_EQ(box_tree_insert(b, &t), 1);
    ASSERT_NE(t.root->left, nullptr);
    float mid = (c.box[c.axis] + c.box[c.axis + 3]) / 2;
    EXPECT_EQ(t.root->left->box[c.axis + 3], mid) << c.axis;
    EXPECT_EQ(t.root->right->box[c.axis], mid) << c.axis;
    for (int i = 0; i < 3; ++i)
      if (i != c.axis) {
        EXPECT_EQ(t.root->left->box[i + 3], c.box[i + 3]);
        EXPECT_EQ(t.root->right->box[i], c.box[i]);
      }
    box_tree_free(&t);
    EXPECT_EQ(cc.items, 2);
    EXPECT_EQ(t.root, nullptr);
  }
  // 10 x 2 x 1: the depth-1 half (5 x 2 x 1) splits along x again.
  float box[6] = {0, 0, 0, 10, 2, 1};
  tree.root = box_tree_create(box, 1, 14, &tree);
  for (float x : {1.0f, 9.0f, 3.0f})
    ASSERT_EQ(box_tree_insert(new_item(x, 1, 0.5f, x, 1, 0.5f), &tree), 1);
  ASSERT_NE(tree.root->left->left, nullptr);
  EXPECT_EQ(tree.root->left->left->box[3], 2.5f);
}

TEST_F(BoxTreeTest, ListPushPutsNewCellsSecond) {
  BoxCell* list = nullptr;
  BoxCell* a = box_list_push(&list, 0);
  BoxCell* b = box_list_push(&list, 0);
  BoxCell* c = box_list_push(&list, 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(list, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, nullptr);
  // Move the head to another list, drop and remove cells.
  BoxCell* other = nullptr;
  int n1 = 3, n2 = 0;
  box_list_move_head(&list, &n1, &other, &n2);
  EXPECT_EQ(other, a);
  EXPECT_EQ(list, c);
  EXPECT_EQ(n1, 2);
  EXPECT_EQ(n2, 1);
  box_list_remove_cell(nullptr, &list, &n1, b, &tree);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(c->next, nullptr);
  box_list_drop_first(&list, &n1, &tree);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(n1, 0);
  // A cell with a new item: the item is released with the cell.
  BoxCell* with = box_list_push(&other, 1);
  ASSERT_NE(with, nullptr);
  EXPECT_EQ(with->item->refs, 1);
  EXPECT_EQ(box_list_free(&other, &tree), 1);  // the last cell, second, released its item
  EXPECT_EQ(counts.items, 1);
}

TEST_F(BoxTreeTest, LeafAtDepthLimitTakesMoreThanBucket) {
  float box[6] = {0, 0, 0, 1, 1, 1};
  tree.root = box_tree_create(box, 0, 0, &tree);
  float p[3] = {0.3f, 0.3f, 0.3f};
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(box_tree_insert(new_item(p[0], p[1], p[2], p[0], p[1], p[2]), &tree), 1);
  const BoxNode* leaf = nullptr;
  EXPECT_EQ(leaf_depth_of(tree.root, p, 0, &leaf), 14);
  EXPECT_EQ(leaf->count, 200);
  EXPECT_EQ(tree.count, 200);
}

// Items at one point of a flat tree (no side to split) stay in the root.
TEST_F(BoxTreeTest, ZeroSizeNodeIsNotSplit) {
  float box[6] = {1, 1, 1, 1, 1, 1};
  tree.root = box_tree_create(box, 2, 14, &tree);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(box_tree_insert(new_item(1, 1, 1, 1, 1, 1), &tree), 1);
  EXPECT_EQ(tree.root->left, nullptr);
  EXPECT_EQ(tree.root->count, 10);
}

// Hand-built tree: leaves L0 (empty), L1, L2, L3 holding X. Removing X drops
// all three references, releases it with the last and collapses the tree.
TEST_F(BoxTreeTest, RemoveFromSeveralLeavesPastEmptyOnes) {
  auto node = [](float x0, float x1) {
    auto* n = static_cast<BoxNode*>(mm_malloc(sizeof(BoxNode)));
    float b[6] = {x0, 0, 0, x1, 1, 1};
    std::copy(b, b + 6, n->box);
    return n;
  };
  BoxNode* root = node(0, 4);
  root->left = node(0, 2);
  root->right = node(2, 4);
  BoxNode* leaves[4] = {node(0, 1), node(1, 2), node(2, 3), node(3, 4)};
  root->left->left = leaves[0];
  root->left->right = leaves[1];
  root->right->left = leaves[2];
  root->right->right = leaves[3];
  tree.root = root;
  BoxItem* x = new_item(0.5f, 0.2f, 0.2f, 3.5f, 0.8f, 0.8f);
  for (int i = 1; i < 4; ++i) {
    BoxCell* c = box_list_push(&leaves[i]->items, 0);
    c->item = box_item_addref(x);
    leaves[i]->count = 1;
  }
  tree.count = 1;
  EXPECT_EQ(x->refs, 3);
  box_tree_remove(x, &tree);
  EXPECT_EQ(counts.items, 1);
  EXPECT_EQ(tree.count, 0);
  EXPECT_EQ(tree.root->left, nullptr);  // collapsed to an empty leaf
  EXPECT_EQ(tree.root->box[3], 4.0f);
  EXPECT_EQ(counts.nodes, 6);
}

TEST_F(BoxTreeTest, DetachKeepsTheItem) {
  float box[6] = {0, 0, 0, 4, 4, 4};
  tree.root = box_tree_create(box, 1, 14, &tree);
  BoxItem* a = new_item(0.5f, 0.5f, 0.5f, 3.5f, 3.5f, 3.5f);
  BoxItem* b = new_item(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f);
  ASSERT_EQ(box_tree_insert(b, &tree), 1);
  ASSERT_EQ(box_tree_insert(a, &tree), 1);
  EXPECT_GE(a->refs, 2);  // split: a sits in both halves
  box_tree_detach(a, &tree);
  EXPECT_EQ(a->refs, 0);
  EXPECT_EQ(counts.items, 0);
  EXPECT_EQ(tree.count, 1);
  float q[6] = {0, 0, 0, 4, 4, 4};
  EXPECT_EQ(collect_box(&tree, q), std::set<BoxItem*>{b});
  mm_free(a);
}

int refuse_all(BoxNode*, BoxItem*) { return 1; }

TEST_F(BoxTreeTest, RefusedItemIsNotCounted) {
  tree.duplicate_cb = refuse_all;
  float box[6] = {0, 0, 0, 1, 1, 1};
  tree.root = box_tree_create(box, 0, 0, &tree);
  BoxItem* a = new_item(0, 0, 0, 1, 1, 1);
  EXPECT_EQ(box_tree_insert(a, &tree), 1);
  EXPECT_EQ(tree.count, 0);
  EXPECT_EQ(a->refs, 0);
  mm_free(a);
  float q[6] = {0, 0, 0, 1, 1, 1};
  BoxCell* l = nullptr;
  EXPECT_EQ(box_tree_collect_in_box(nullptr, q, &l, nullptr, &tree), 0);
}

TEST(BoxTreePoints, FixedToleranceAndDims) {
  struct Case {
    float a, b;
    int equal;
  } cases[] = {{1.0f, 1.0009f, 1}, {1.0f, 1.0011f, 0}, {1000.0f, 1000.0009f, 1},
               {1000.0f, 1000.0011f, 0}, {-5.0f, -5.0f, 1}};
  for (const Case& c : cases) {
    float p[3] = {c.a, 2, 3}, q[3] = {c.b, 2, 3};
    EXPECT_EQ(points_equal_abs(p, q, 3), c.equal) << c.a << " " << c.b;
  }
  float p[3] = {0, 0, 0}, q[3] = {3, 4, 12};
  EXPECT_EQ(box_point_distance(p, q, 2), 5.0f);
  EXPECT_EQ(box_point_distance(p, q, 3), 13.0f);
  EXPECT_EQ(box_point_distance_sq(p, q, 1), 9.0f);
  float r[3] = {0, 0, 7};
  EXPECT_EQ(points_equal_abs(p, r, 2), 1);
}

}  // namespace

}  // namespace util_boxtree_test
