#include "util/boxtree.h"

#include <algorithm>
#include <cmath>

#include "util/utilmem.h"

namespace {

// Flags of the removal walk (program-wide, as the walk is not reentrant).
struct RemoveState {
  bool stop = false;
  bool emptied = false;
};
RemoveState remove_state;

inline int dims_of(const BoxTree* tree) { return static_cast<int>(tree->dims); }

// Closed intervals on the first dims axes.
inline bool overlaps(const float* a, const float* b, const BoxTree* tree) {
  for (int i = 0; i < dims_of(tree); ++i)
    if (!(a[i] <= b[i + 3] && b[i] <= a[i + 3])) return false;
  return true;
}

void box_init_empty(float* box) {
  std::fill_n(box, 3, 1e30f);
  std::fill_n(box + 3, 3, -1e30f);
}

void box_copy(const float* from, float* to) { std::copy_n(from, 6, to); }

BoxNode* new_node() {
  auto* n = static_cast<BoxNode*>(mm_malloc(sizeof(BoxNode)));
  if (n) box_init_empty(n->box);
  return n;
}

bool leaf_add(BoxNode* leaf, BoxItem* item) {
  BoxCell* c = box_list_push(&leaf->items, 0);
  if (!c) return false;
  c->item = box_item_addref(item);
  ++leaf->count;
  return true;
}

// Axis among the first dims with the largest side, ties to the lower axis; -1
// when no side is positive (a split could not separate anything).
int split_axis(const BoxNode* n, int dims) {
  int axis = -1;
  double best = 0.0;
  for (int i = 0; i < dims; ++i) {
    double side = static_cast<double>(n->box[i + 3]) - n->box[i];
    if (side > best) {
      best = side;
      axis = i;
    }
  }
  return axis;
}

bool split_leaf(BoxNode* n, int axis, BoxTree* tree) {
  BoxNode* l = new_node();
  if (!l) return false;
  BoxNode* r = new_node();
  if (!r) {
    mm_free(l);
    return false;
  }
  int dims = dims_of(tree);
  for (int i = 0; i < dims; ++i) {
    l->box[i] = r->box[i] = n->box[i];
    l->box[i + 3] = r->box[i + 3] = n->box[i + 3];
  }
  float mid = static_cast<float>((static_cast<double>(n->box[axis]) + n->box[axis + 3]) * 0.5);
  l->box[axis + 3] = mid;
  r->box[axis] = mid;
  n->left = l;
  n->right = r;
  bool ok = true;
  for (BoxCell* c = n->items; c && ok; c = c->next) {
    BoxItem* it = c->item;
    if (!it) continue;
    if (overlaps(it->box, l->box, tree) && !leaf_add(l, it)) ok = false;
    if (ok && overlaps(it->box, r->box, tree) && !leaf_add(r, it)) ok = false;
  }
  box_list_free(&n->items, tree);
  n->count = 0;
  return ok;
}

struct InsertWalk {
  BoxItem* item;
  int refusal = 0;
};

bool insert_walk(BoxNode* n, int depth, InsertWalk& w, BoxTree* tree) {
  ++depth;
  if (!n || !overlaps(n->box, w.item->box, tree)) return true;
  if (n->left || n->right)
    return insert_walk(n->left, depth, w, tree) && insert_walk(n->right, depth, w, tree);
  w.refusal = tree->duplicate_cb ? tree->duplicate_cb(n, w.item) : 0;
  if (w.refusal) return true;
  if (n->count < tree->bucket_size || depth >= tree->depth_limit) return leaf_add(n, w.item);
  int axis = split_axis(n, dims_of(tree));
  if (axis < 0) return leaf_add(n, w.item);
  if (!split_leaf(n, axis, tree)) return false;
  return insert_walk(n->left, depth, w, tree) && insert_walk(n->right, depth, w, tree);
}

void remove_walk(BoxNode* n, BoxItem* item, BoxTree* tree) {
  for (; n; n = n->right) {
    if (remove_state.stop) return;
    if (item->refs <= 0) {
      remove_state.stop = true;
      return;
    }
    if (!overlaps(n->box, item->box, tree)) return;
    if (n->left || n->right) {
      remove_walk(n->left, item, tree);
      continue;
    }
    if (n->count > 0) {
      for (BoxCell** p = &n->items; *p; p = &(*p)->next) {
        if ((*p)->item != item) continue;
        BoxCell* c = *p;
        *p = c->next;
        --n->count;
        int released = box_cell_free(c, tree);
        if (n->count == 0) remove_state.emptied = true;
        if (released) remove_state.stop = true;
        break;
      }
      return;
    }
    remove_state.emptied = true;
    return;
  }
}

void free_subtree(BoxNode* n, BoxTree* tree) {
  if (!n) return;
  free_subtree(n->left, tree);
  free_subtree(n->right, tree);
  n->left = n->right = nullptr;
  box_list_free(&n->items, tree);
  n->count = 0;
  box_node_release(n, tree);
}

// Bottom-up: an inner node whose halves are both empty leaves becomes an
// empty leaf. Answers whether n is an empty leaf afterwards.
bool collapse(BoxNode* n, BoxTree* tree) {
  if (!n) return true;
  if (!n->left && !n->right) return n->count == 0;
  bool l = collapse(n->left, tree);
  bool r = collapse(n->right, tree);
  if (!l || !r) return false;
  free_subtree(n->left, tree);
  free_subtree(n->right, tree);
  n->left = n->right = nullptr;
  n->count = 0;
  return true;
}

// Bottom-up: boxes shrink to their items; empty halves go and a node with
// one empty half takes the other's place. Answers whether n holds items.
bool refit(BoxNode* n, BoxTree* tree) {
  box_init_empty(n->box);
  if (!n->left && !n->right) {
    for (BoxCell* c = n->items; c; c = c->next)
      if (c->item)
        for (int i = 0; i < 3; ++i) {
          n->box[i] = std::min(n->box[i], c->item->box[i]);
          n->box[i + 3] = std::max(n->box[i + 3], c->item->box[i + 3]);
        }
    return n->count > 0;
  }
  const bool l = n->left && refit(n->left, tree);
  const bool r = n->right && refit(n->right, tree);
  if (!l || !r) {
    BoxNode* keep = l ? n->left : (r ? n->right : nullptr);
    free_subtree(l ? n->right : n->left, tree);
    if (keep == nullptr) free_subtree(n->right, tree);
    n->left = n->right = nullptr;
    if (!keep) return false;
    n->count = keep->count;
    n->items = keep->items;
    box_copy(keep->box, n->box);
    n->left = keep->left;
    n->right = keep->right;
    keep->items = nullptr;
    keep->count = 0;
    keep->left = keep->right = nullptr;
    box_node_release(keep, tree);
    return true;
  }
  for (int i = 0; i < 3; ++i) {
    n->box[i] = std::min(n->left->box[i], n->right->box[i]);
    n->box[i + 3] = std::max(n->left->box[i + 3], n->right->box[i + 3]);
  }
  return true;
}

void remove_common(BoxItem* item, BoxTree* tree) {
  remove_state = RemoveState{};
  if (tree->root) remove_walk(tree->root, item, tree);
  if (remove_state.emptied) collapse(tree->root, tree);
  --tree->count;
  remove_state = RemoveState{};
}

bool push_ref(BoxCell** list, BoxItem* item, int* count, BoxTree* tree) {
  BoxCell* c = box_list_push(list, 0);
  if (!c) return false;
  c->item = box_item_addref(item);
  item->stamp = tree->visit_stamp;
  if (count) ++*count;
  return true;
}

bool collect_all_walk(BoxNode* n, BoxCell** list, int* count, BoxTree* tree) {
  if (!n) return true;
  if (n->left || n->right)
    return collect_all_walk(n->left, list, count, tree) &&
           collect_all_walk(n->right, list, count, tree);
  for (BoxCell* c = n->items; c; c = c->next)
    if (c->item && c->item->stamp != tree->visit_stamp && !push_ref(list, c->item, count, tree))
      return false;
  return true;
}

bool collect_box_walk(BoxNode* n, const float* box, BoxCell** list, int* count, BoxTree* tree) {
  if (!n || !overlaps(n->box, box, tree)) return true;
  if (n->left || n->right)
    return collect_box_walk(n->left, box, list, count, tree) &&
           collect_box_walk(n->right, box, list, count, tree);
  for (BoxCell* c = n->items; c; c = c->next) {
    BoxItem* it = c->item;
    if (it && it->stamp != tree->visit_stamp && overlaps(it->box, box, tree) &&
        !push_ref(list, it, count, tree))
      return false;
  }
  return true;
}

int clamp_dims(int dims) { return dims < 1 ? 1 : (dims > 3 ? 3 : dims); }

}  // namespace

// ---- Tree ------------------------------------------------------------------------

void box_tree_init(uint32_t dims, void* cb_data, BoxReleaseFn release_cb,
                   BoxRefuseFn duplicate_cb, BoxTree* tree) {
  tree->root = nullptr;
  tree->count = 0;
  tree->depth_limit = BOX_TREE_DEPTH;
  tree->bucket_size = BOX_TREE_BUCKET;
  tree->visit_stamp = 0;
  tree->dims = dims < 1 ? 1u : (dims > 3 ? 3u : dims);
  tree->release_cb = release_cb;
  tree->duplicate_cb = duplicate_cb;
  tree->cb_data = cb_data;
}

BoxNode* box_tree_create(const float* box, int32_t bucket, int32_t depth, BoxTree* tree) {
  BoxNode* n = new_node();
  if (!n) return nullptr;
  if (box) box_copy(box, n->box);
  if (bucket != 0 && depth != 0) {
    tree->bucket_size = bucket;
    tree->depth_limit = depth;
  }
  return n;
}

int box_tree_insert(BoxItem* item, BoxTree* tree) {
  InsertWalk w{item};
  if (!insert_walk(tree->root, -1, w, tree)) return 0;
  if (!w.refusal) ++tree->count;
  return 1;
}

void box_tree_remove(BoxItem* item, BoxTree* tree) { remove_common(item, tree); }

void box_tree_detach(BoxItem* item, BoxTree* tree) {
  box_item_addref(item);
  remove_common(item, tree);
  --item->refs;
}

void box_tree_refit(BoxTree* tree) {
  if (tree->root) refit(tree->root, tree);
}

void box_tree_free(BoxTree* tree) {
  free_subtree(tree->root, tree);
  tree->root = nullptr;
}

int box_tree_collect_all(BoxNode* node, BoxCell** list, int* count, BoxTree* tree) {
  return collect_all_walk(node, list, count, tree) ? 1 : 0;
}

int box_tree_collect_in_box(BoxNode* node, const float* box, BoxCell** list, int* count,
                            BoxTree* tree) {
  if (!node) return 0;
  return collect_box_walk(node, box, list, count, tree) ? 1 : 0;
}

// ---- Items, cells and lists ----------------------------------------------------------

void box_item_init(BoxItem* item) {
  box_init_empty(item->box);
  item->refs = 0;
  item->stamp = 0;
  item->user = nullptr;
}

BoxItem* box_item_addref(BoxItem* item) {
  ++item->refs;
  return item;
}

int box_item_release(BoxItem* item, BoxTree* tree) {
  if (item->refs <= 0) return 1;
  if (--item->refs > 0) return 0;
  int r = tree && tree->release_cb ? tree->release_cb(tree->cb_data, item, BOX_RELEASE_ITEM) : 3;
  if (r == 1 || r == 3) mm_free(item);
  return 1;
}

int box_cell_init(BoxCell* cell, int with_item) {
  cell->item = nullptr;
  cell->next = nullptr;
  if (!with_item) return 1;
  auto* it = static_cast<BoxItem*>(mm_malloc(sizeof(BoxItem)));
  if (!it) return 0;
  box_item_init(it);
  cell->item = box_item_addref(it);
  return 1;
}

BoxCell* box_list_push(BoxCell** list, int with_item) {
  auto* c = static_cast<BoxCell*>(mm_malloc(sizeof(BoxCell)));
  if (!c) return nullptr;
  if (!box_cell_init(c, with_item)) {
    mm_free(c);
    return nullptr;
  }
  if (!*list) {
    *list = c;
  } else {
    c->next = (*list)->next;
    (*list)->next = c;
  }
  return c;
}

int box_cell_free(BoxCell* cell, BoxTree* tree) {
  int r = cell->item ? box_item_release(cell->item, tree) : 0;
  mm_free(cell);
  return r;
}

int box_list_free(BoxCell** list, BoxTree* tree) {
  int r = 0;
  BoxCell* c = *list;
  *list = nullptr;
  while (c) {
    BoxCell* next = c->next;
    r = box_cell_free(c, tree);
    c = next;
  }
  return r;
}

void box_list_drop_first(BoxCell** list, int* count, BoxTree* tree) {
  BoxCell* c = *list;
  if (!c) return;
  *list = c->next;
  box_cell_free(c, tree);
  if (count) --*count;
}

void box_list_remove_cell(BoxNode* node, BoxCell** list, int* count, BoxCell* cell,
                          BoxTree* tree) {
  for (BoxCell** p = list; *p; p = &(*p)->next)
    if (*p == cell) {
      *p = cell->next;
      box_cell_free(cell, tree);
      if (node) --node->count;
      if (count) --*count;
      return;
    }
}

void box_list_move_head(BoxCell** from, int* from_count, BoxCell** to, int* to_count) {
  BoxCell* c = *from;
  if (!c) return;
  *from = c->next;
  c->next = *to;
  *to = c;
  if (from_count) --*from_count;
  if (to_count) ++*to_count;
}

int box_node_release(BoxNode* node, BoxTree* tree) {
  int r = tree && tree->release_cb ? tree->release_cb(tree->cb_data, node, BOX_RELEASE_NODE) : 3;
  if (r == 1 || r == 3) {
    mm_free(node);
    return 0;
  }
  return r;
}

// ---- Points ----------------------------------------------------------------------

float box_point_distance_sq(const float* a, const float* b, int dims) {
  dims = clamp_dims(dims);
  double s = 0.0;
  for (int i = 0; i < dims; ++i) {
    double d = static_cast<double>(a[i]) - b[i];
    s += d * d;
  }
  return static_cast<float>(s);
}

float box_point_distance(const float* a, const float* b, int dims) {
  dims = clamp_dims(dims);
  double s = 0.0;
  for (int i = 0; i < dims; ++i) {
    double d = static_cast<double>(a[i]) - b[i];
    s += d * d;
  }
  return static_cast<float>(std::sqrt(s));
}

int points_equal_abs(const float* a, const float* b, int dims) {
  dims = clamp_dims(dims);
  for (int i = 0; i < dims; ++i)
    if (!(std::fabs(static_cast<double>(a[i]) - b[i]) <= 0.001)) return 0;
  return 1;
}

void box_tree_state_reset() { remove_state = RemoveState{}; }
