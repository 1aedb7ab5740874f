#include "mesh/repair/segment_tree.h"

#include <algorithm>
#include <utility>

#include "mesh/median_split.h"

namespace {

void box_union(float* into, const float* box) {
  for (int k = 0; k < 3; ++k) {
    into[k] = std::min(into[k], box[k]);
    into[k + 3] = std::max(into[k + 3], box[k + 3]);
  }
}

bool box_holds(const float* outer, const float* inner) {
  for (int k = 0; k < 3; ++k)
    if (!(outer[k] <= inner[k] && inner[k + 3] <= outer[k + 3])) return false;
  return true;
}

// Half the sum of the sides: what a box costs a query.
double box_margin(const float* box) {
  return double(box[3]) - box[0] + (double(box[4]) - box[1]) + (double(box[5]) - box[2]);
}

}  // namespace

int32_t SegmentTree::make_node(int32_t parent, std::vector<Item> items) {
  Node n;
  n.parent = parent;
  std::copy(items[0].box, items[0].box + 6, n.box);
  for (const Item& it : items) box_union(n.box, it.box);
  const auto at = int32_t(nodes_.size());
  for (const Item& it : items) leaf_of_[std::size_t(it.id)] = at;
  n.items = std::move(items);
  nodes_.push_back(std::move(n));
  return at;
}

void SegmentTree::split(int32_t leaf) {
  std::vector<int32_t> todo{leaf};
  while (!todo.empty()) {
    const int32_t at = todo.back();
    todo.pop_back();
    if (nodes_[std::size_t(at)].items.size() <= kLeaf) continue;
    std::vector<Item> items = std::move(nodes_[std::size_t(at)].items);
    nodes_[std::size_t(at)].items.clear();
    const auto mid = median_split(
        items.begin(), items.end(), [](const Item& it) { return it.box; },
        [](const Item& a, const Item& b) { return a.id < b.id; });
    std::vector<Item> right(mid, items.end());
    items.erase(mid, items.end());
    const int32_t l = make_node(at, std::move(items));
    const int32_t r = make_node(at, std::move(right));
    nodes_[std::size_t(at)].left = l;
    nodes_[std::size_t(at)].right = r;
    todo.push_back(l);
    todo.push_back(r);
  }
}

void SegmentTree::build(std::vector<Item> items) {
  nodes_.clear();
  leaf_of_.clear();
  count_ = items.size();
  int32_t top = -1;
  for (const Item& it : items) top = std::max(top, it.id);
  leaf_of_.assign(std::size_t(top + 1), -1);
  if (items.empty()) return;
  make_node(-1, std::move(items));
  split(0);
}

void SegmentTree::grow_up(int32_t node, const float* box) {
  for (int32_t n = node; n >= 0; n = nodes_[std::size_t(n)].parent) {
    if (box_holds(nodes_[std::size_t(n)].box, box)) return;
    box_union(nodes_[std::size_t(n)].box, box);
  }
}

void SegmentTree::insert(int32_t id, const float* box) {
  if (id < 0) return;
  if (std::size_t(id) >= leaf_of_.size()) leaf_of_.resize(std::size_t(id) + 1, -1);
  if (holds(id)) remove(id);
  Item item{id, {}};
  std::copy(box, box + 6, item.box);
  ++count_;
  if (nodes_.empty()) {
    make_node(-1, {item});
    return;
  }
  int32_t leaf = 0;
  while (nodes_[std::size_t(leaf)].left >= 0) {
    const Node& n = nodes_[std::size_t(leaf)];
    double grow[2];
    for (int s = 0; s < 2; ++s) {
      const float* b = nodes_[std::size_t(s == 0 ? n.left : n.right)].box;
      float u[6];
      std::copy(b, b + 6, u);
      box_union(u, box);
      grow[s] = box_margin(u) - box_margin(b);
    }
    leaf = grow[1] < grow[0] ? n.right : n.left;
  }
  nodes_[std::size_t(leaf)].items.push_back(item);
  leaf_of_[std::size_t(id)] = leaf;
  grow_up(leaf, box);
  if (nodes_[std::size_t(leaf)].items.size() > 2 * kLeaf) split(leaf);
}

void SegmentTree::remove(int32_t id) {
  if (!holds(id)) return;
  std::vector<Item>& items = nodes_[std::size_t(leaf_of_[std::size_t(id)])].items;
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items[k].id == id) {
      items[k] = items.back();
      items.pop_back();
      break;
    }
  leaf_of_[std::size_t(id)] = -1;
  --count_;
}
