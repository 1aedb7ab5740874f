// General bounding-box tree.
//
// A sibling of the mesh context's spatial tree for any items that carry a box
// (edges and patches of the triangulation engines, the point search of the
// numeric library). Items are BoxItem records that point to the caller's
// object; leaves hold lists of cells, each cell holding one reference to its
// item. A full leaf splits at the middle of its longest side (among the first
// dims coordinates, ties to the lower axis); an item whose box straddles the
// split sits in both halves. Box tests use closed intervals on the first dims
// coordinates.
//
// Memory comes from mm_malloc (zero-filled) and goes back with mm_free. The
// tree is single-threaded; the removal walk keeps its flags in program-wide
// state.
#pragma once

#include <cstdint>

struct BoxNode;
struct BoxItem;

// Asked before an item (reason BOX_RELEASE_ITEM) or a node (BOX_RELEASE_NODE)
// is freed; 1 or 3 let the tree free it, anything else leaves it to the caller.
using BoxReleaseFn = int (*)(void* cb_data, void* object, int reason);
// Asked at every leaf an insertion reaches: nonzero refuses the item.
using BoxRefuseFn = int (*)(BoxNode* leaf, BoxItem* item);

inline constexpr int BOX_RELEASE_ITEM = 1;
inline constexpr int BOX_RELEASE_NODE = 4;

struct BoxItem {
  float box[6];
  int32_t refs;
  uint32_t stamp;
  void* user;  // the caller's object
};

struct BoxCell {
  BoxItem* item;  // one reference, or null
  BoxCell* next;
};

struct BoxNode {
  int32_t count;    // cells in the leaf's list (0 in an inner node)
  BoxCell* items;
  float box[6];
  BoxNode* left;    // null in a leaf
  BoxNode* right;
  int32_t flag;     // the caller's; not used by the tree
};

struct BoxTree {
  BoxNode* root;
  int32_t count;        // items inserted minus items removed
  int32_t depth_limit;  // a full leaf at this depth or deeper is not split
  int32_t bucket_size;  // a leaf below this takes an item without splitting
  uint32_t visit_stamp;
  uint32_t dims;        // leading coordinates of the box tests (1 to 3)
  BoxReleaseFn release_cb;
  BoxRefuseFn duplicate_cb;
  void* cb_data;
};

inline constexpr int32_t BOX_TREE_DEPTH = 14;
inline constexpr int32_t BOX_TREE_BUCKET = 128;

// ---- Tree ------------------------------------------------------------------------

// root null, count 0, depth 14, bucket 128, stamp 0; dims is kept within 1..3.
void box_tree_init(uint32_t dims, void* cb_data, BoxReleaseFn release_cb,
                   BoxRefuseFn duplicate_cb, BoxTree* tree);
// A cleared node over box; bucket and depth both nonzero replace the tree's
// values. The caller stores the node in root. Null when memory runs out.
BoxNode* box_tree_create(const float* box, int32_t bucket, int32_t depth, BoxTree* tree);
// Puts the item into every leaf its box overlaps, splitting full leaves;
// count + 1 unless the last leaf consulted refused it. 1, or 0 when memory ran
// out (cells added before stay).
int box_tree_insert(BoxItem* item, BoxTree* tree);
// Takes the item out of every leaf (one reference per cell), collapses emptied
// subtrees and decrements count. Stops once the item has been released.
void box_tree_remove(BoxItem* item, BoxTree* tree);
// The same for an item the caller goes on using: it is never released here.
void box_tree_detach(BoxItem* item, BoxTree* tree);
// Recomputes the boxes bottom-up from the items: subtrees without items are
// freed and a node with one empty half takes the other half's place.
void box_tree_refit(BoxTree* tree);
// Frees every leaf list and every node (through release_cb, reason 4); root := null.
void box_tree_free(BoxTree* tree);

// Collections push a cell holding a new reference (box_list_push order) for
// each item not yet stamped with visit_stamp, stamp it and count it (count may
// be null). The caller increments visit_stamp first. 1, or 0 when memory runs
// out. The box form skips nodes and items whose boxes miss the query box (dims
// coordinates) and answers 0 for a null node.
int box_tree_collect_all(BoxNode* node, BoxCell** list, int* count, BoxTree* tree);
int box_tree_collect_in_box(BoxNode* node, const float* box, BoxCell** list, int* count,
                            BoxTree* tree);

// ---- Items, cells and lists ----------------------------------------------------------

// Empty box, refs 0, stamp 0, no user object.
void box_item_init(BoxItem* item);
BoxItem* box_item_addref(BoxItem* item);
// 1 when the item had no reference left or was released now, 0 while
// references remain. At the last reference release_cb(cb_data, item, 1) is
// asked (3 without a callback) and the item freed on 1 or 3.
int box_item_release(BoxItem* item, BoxTree* tree);
// with_item: a new item holding one reference; else no item. 1 or 0.
int box_cell_init(BoxCell* cell, int with_item);
// A new cell: the list's first when the list is empty, its second otherwise.
// Null with the list unchanged when memory runs out.
BoxCell* box_list_push(BoxCell** list, int with_item);
// Frees the cell; the release result of its item (0 without item).
int box_cell_free(BoxCell* cell, BoxTree* tree);
// Frees every cell; the result for the last cell; *list := null.
int box_list_free(BoxCell** list, BoxTree* tree);
// The first cell leaves the list and is freed; *count - 1 (count may be null).
void box_list_drop_first(BoxCell** list, int* count, BoxTree* tree);
// Unlinks the cell wherever it is and frees it; node's count (when node is
// given) and *count (when given) - 1. Nothing when the cell is not in the list.
void box_list_remove_cell(BoxNode* node, BoxCell** list, int* count, BoxCell* cell,
                          BoxTree* tree);
// Moves the first cell of *from to the front of *to, adjusting both counts
// (either may be null).
void box_list_move_head(BoxCell** from, int* from_count, BoxCell** to, int* to_count);
// Asks release_cb(cb_data, node, 4) and frees the node on 1 or 3 (no callback: 3).
// 0 when freed, else the callback's result.
int box_node_release(BoxNode* node, BoxTree* tree);

// ---- Points ----------------------------------------------------------------------

// Distance over exactly the first dims coordinates (1 to 3), in single precision.
float box_point_distance(const float* a, const float* b, int dims);
float box_point_distance_sq(const float* a, const float* b, int dims);
// Each of the first dims coordinates differs by at most 0.001 (whatever the
// model size).
int points_equal_abs(const float* a, const float* b, int dims);

// Tests: clears the removal walk's program-wide flags.
void box_tree_state_reset();
