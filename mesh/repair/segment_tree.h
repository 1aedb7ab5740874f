// A box tree over numbered items (border segments of the zipper), split at
// the median of the items' centres, so that items whose boxes overlap in one
// crowded place (segments that all meet at one point) still part by where
// their other ends are. Items are added and removed one by one after the
// first build; a leaf that grows too long is split again. Boxes are closed
// float intervals; removals leave the nodes' boxes as they are (too large is
// harmless).
#pragma once

#include <cstdint>
#include <vector>

class SegmentTree {
 public:
  struct Item {
    int32_t id;
    float box[6];
  };

  // A tree over the items (ids not negative, each once); any tree before goes.
  void build(std::vector<Item> items);
  // Adds the item (in place of one with its id) into the leaf whose box
  // grows least.
  void insert(int32_t id, const float* box);
  // Takes the id out; nothing when it is not in the tree.
  void remove(int32_t id);
  bool holds(int32_t id) const {
    return id >= 0 && std::size_t(id) < leaf_of_.size() && leaf_of_[std::size_t(id)] >= 0;
  }
  std::size_t size() const { return count_; }

  // fn(item) for each item whose box meets the box, in no set order.
  template <class Fn>
  void query(const float* box, Fn&& fn) const {
    if (nodes_.empty()) return;
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
      const Node& n = nodes_[std::size_t(stack.back())];
      stack.pop_back();
      if (!meets(n.box, box)) continue;
      if (n.left < 0) {
        for (const Item& it : n.items)
          if (meets(it.box, box)) fn(it);
        continue;
      }
      stack.push_back(n.right);
      stack.push_back(n.left);
    }
  }

  static bool meets(const float* a, const float* b) {
    for (int k = 0; k < 3; ++k)
      if (a[k] > b[k + 3] || b[k] > a[k + 3]) return false;
    return true;
  }

 private:
  static constexpr std::size_t kLeaf = 8;

  struct Node {
    float box[6];
    int32_t parent = -1, left = -1, right = -1;
    std::vector<Item> items;  // a leaf's
  };

  int32_t make_node(int32_t parent, std::vector<Item> items);
  void split(int32_t leaf);
  void grow_up(int32_t node, const float* box);

  std::vector<Node> nodes_;
  std::vector<int32_t> leaf_of_;  // by id, -1 none
  std::size_t count_ = 0;
};
