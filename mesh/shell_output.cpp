#include "mesh/shell_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/errors.h"
#include "mesh/faces.h"
#include "mesh/kept_result.h"
#include "mesh/mesh_results.h"
#include "mesh/orient.h"
#include "mesh/polygon.h"
#include "mesh/ray_parity.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/tri_order.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"
#include "util/union_find.h"

int32_t face_flood_error_counters[4] = {};

void face_flood_error_counters_reset() {
  for (int32_t& c : face_flood_error_counters) c = 0;
}

namespace {
ShellOutputState g_state;
}  // namespace

ShellOutputState& shell_output_state() { return g_state; }

void shell_output_reset() {
  g_state = ShellOutputState{};
  face_flood_error_counters_reset();
}

// ---- Texture spaces -------------------------------------------------------------------

namespace {

constexpr std::size_t kTextureSpacesGrow = 1000;

void texture_space_add(const int32_t* rec, TextureSpaces* ts) {
  const int32_t texture = get_record_word35(rec);
  for (const TextureSpaceEntry& e : ts->entries)
    if (e.texture == texture) return;
  if (ts->entries.size() == ts->entries.capacity())
    ts->entries.reserve(ts->entries.capacity() + kTextureSpacesGrow);
  TextureSpaceEntry e;
  e.texture = texture;
  const auto size = static_cast<std::size_t>(rec_totlen(rec));
  e.words.assign(size + 199, 0);
  init_record(e.words.data(), NODE, GROUP);
  int32_t* child = e.words.data() + rec_headlen(e.words.data());
  std::memcpy(child, rec, size * sizeof(int32_t));
  e.words[W_DATALEN] += static_cast<int32_t>(size);
  ts->entries.push_back(std::move(e));
}

// After each surface-like record of the run, the first texture space among the
// intersection sets and texture spaces that follow it.
// With only_first, only the run's first record is looked at.
void collect_after(const std::vector<const int32_t*>& run, std::size_t from, TextureSpaces* ts,
                   bool only_first = false) {
  for (std::size_t i = from; i < (only_first ? std::min<std::size_t>(1, run.size()) : run.size());
       ++i) {
    if (!is_surface_like_record(run[i])) continue;
    for (std::size_t j = i + 1; j < run.size(); ++j) {
      if (!is_interset_or_texture_space(run[j])) break;
      if (rec_subtype(run[j]) == TEXTURE_SPACE) {
        texture_space_add(run[j], ts);
        break;
      }
    }
  }
}

std::vector<const int32_t*> children_of(const int32_t* list) {
  std::vector<const int32_t*> out;
  rec_for_each_child(list, [&](const int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

}  // namespace

int collect_texture_spaces(const int32_t* model, TextureSpaces* ts) {
  if (!model || !ts) return 0;
  try {
    if (get_record_maintype(model) == GROUP) {
      collect_after(children_of(model), 0, ts);
    } else if (is_surface_like_record(model) && model_buffer &&
               std::less_equal<const int32_t*>()(model_buffer, model) &&
               std::less<const int32_t*>()(model, rec_end(model_buffer))) {
      int32_t* parent = find_parent_record(const_cast<int32_t*>(model), model_buffer);
      if (!parent) return 1;
      const std::vector<const int32_t*> run = children_of(parent);
      for (std::size_t i = 0; i < run.size(); ++i)
        if (run[i] == model) {
          collect_after({run.begin() + static_cast<std::ptrdiff_t>(i), run.end()}, 0, ts, true);
          break;
        }
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

const int32_t* texture_space_find(int32_t texture, const TextureSpaces* ts) {
  if (!ts) return nullptr;
  for (const TextureSpaceEntry& e : ts->entries)
    if (e.texture == texture) return e.words.data();
  return nullptr;
}

void texture_spaces_free(TextureSpaces* ts) {
  if (!ts) return;
  ts->entries.clear();
  ts->entries.shrink_to_fit();
}

// ---- Face flood -------------------------------------------------------------------------

namespace {

// Thrown out of a flood by exhausted kernel memory or a stop.
struct FloodStop {
  bool memory;
};

bool same_texture(const TopoTriangle* p, const TopoTriangle* q) {
  if (!toptri_tex(p) || !toptri_tex(q)) return !toptri_tex(p) && !toptri_tex(q);
  return toptri_tex(p)->texture == toptri_tex(q)->texture;
}

bool in_held_set(const TopoTriangle* t) {
  return g_state.held_set != 0 && static_cast<uint32_t>(toptri_set_id(t)) == g_state.held_set;
}

// Whether neighbour q joins the face of set `set` that p belongs to.
bool joins_set(const TopoTriangle* p, const TopoTriangle* q, int32_t set, bool simple) {
  if (toptri_set_id(q) != set) return false;
  const bool hp = toptri_bit(p, TRI_BIT_HOLLOWING), hq = toptri_bit(q, TRI_BIT_HOLLOWING);
  if (!simple) {
    if (!same_texture(p, q)) return false;
    if (hp != hq) return false;
    if (in_held_set(p) && !in_held_set(q)) return false;
  }
  if (g_state.normal_angle && g_state.held_set == 0 && !(hp && hq) &&
      toptri_bit(p, TRI_BIT_NORMAL_VALID) && vec3_dot(p->normal, q->normal) < g_state.cos_limit)
    return false;
  return true;
}

// Whether neighbour q joins the face that p belongs to.
bool joins(const TopoTriangle* p, const TopoTriangle* q, bool simple) {
  return joins_set(p, q, g_state.current_set, simple);
}

// Adds t's duplicate, overlap, intersection and multiple-edge marks to n[0..3].
void add_flood_errors(const TopoTriangle* t, int32_t* n) {
  if (toptri_bit(t, TRI_BIT_DUPLICATE) || toptri_bit(t, TRI_BIT_DUPLICATE_IN_SHELL)) ++n[0];
  if (toptri_bit(t, TRI_BIT_OVERLAP) || toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL)) ++n[1];
  if (toptri_bit(t, TRI_BIT_INTERSECT) || toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL)) ++n[2];
  if (toptri_bit(t, TRI_BIT_MULTI_EDGE) || toptri_bit(t, TRI_BIT_MULTI_EDGE_IN_SHELL)) ++n[3];
}

void count_flood_errors(const TopoTriangle* t) { add_flood_errors(t, face_flood_error_counters); }

// From this many records a list takes them on all cores.
constexpr std::size_t kParallelCells = 16384;
// A big face's records are gathered in one pass over its triangles.
bool g_gather_in_one_pass = true;

// Up to n cells from the pool, those n takes one after another would get:
// fewer when the pool runs out. Their fields are left for the caller.
std::vector<TriCell*> take_cells(std::size_t n) {
  std::vector<TriCell*> cells(n);
  cells.resize(tricells_take_run(cells.data(), n, false));
  return cells;
}

// Pushes a cell of cells for each of the n records recs (null ones too;
// with last_first from the last) onto the list in order, each with an added
// reference, on all cores. Throws FloodStop when there are fewer cells than
// records (the cells there are pushed).
void push_records_into(TriCell** list, const std::vector<TriCell*>& cells, TriRecord* const* recs,
                       std::size_t n, bool last_first) {
  const std::size_t made = std::min(n, cells.size());
  trilist_push_run(list, cells.data(), made, last_first ? recs + (n - made) : recs, last_first,
                   nullptr, 4096);
  if (made < n) throw FloodStop{true};
}

}  // namespace

std::vector<TriRecord*> face_records_in_order(TopoTriangle* const* tris, std::size_t n) {
  constexpr std::size_t kRun = 16384;
  const std::size_t runs = (n + kRun - 1) / kRun;
  using Range = tbb::blocked_range<std::size_t>;
  const auto each_run = [&](auto&& body) {
    tbb::parallel_for(Range(0, runs, 1), [&](const Range& rr) {
      for (std::size_t k = rr.begin(); k != rr.end(); ++k) body(k, k * kRun, std::min(n, (k + 1) * kRun));
    });
  };
  std::vector<TriRecord*> recs;
  if (g_gather_in_one_pass) {
    // The records in order, those of triangles without one left out: each
    // run of triangles copied to its own place on all cores, the runs then
    // closed up over the gaps (only when a triangle had none).
    std::vector<std::size_t> kept(runs, 0);
    recs.resize(n);
    each_run([&](std::size_t k, std::size_t from, std::size_t to) {
      std::size_t w = from;
      for (std::size_t i = from; i != to; ++i)
        if (TriRecord* r = tris[i]->rec) recs[w++] = r;
      kept[k] = w - from;
    });
    std::size_t w = 0;
    for (std::size_t k = 0; k < runs; ++k) {
      const auto from = recs.begin() + static_cast<std::ptrdiff_t>(k * kRun);
      if (w != k * kRun)
        std::copy(from, from + static_cast<std::ptrdiff_t>(kept[k]),
                  recs.begin() + static_cast<std::ptrdiff_t>(w));
      w += kept[k];
    }
    recs.resize(w);
  } else {
    // Each run of triangles counted, then copied to its place.
    std::vector<std::size_t> at(runs + 1, 0);
    each_run([&](std::size_t k, std::size_t from, std::size_t to) {
      std::size_t c = 0;
      for (std::size_t i = from; i != to; ++i) c += tris[i]->rec != nullptr;
      at[k + 1] = c;
    });
    for (std::size_t k = 0; k < runs; ++k) at[k + 1] += at[k];
    recs.resize(at[runs]);
    each_run([&](std::size_t k, std::size_t from, std::size_t to) {
      std::size_t w = at[k];
      for (std::size_t i = from; i != to; ++i)
        if (TriRecord* r = tris[i]->rec) recs[w++] = r;
    });
  }
  return recs;
}

namespace {

// A face's list as its records were pushed at once: the records in push
// order and the list's cells from its first on. Both empty when the
// records were pushed one by one.
struct PushedFace {
  std::vector<TriRecord*> records;
  std::vector<TriCell*> cells;
};

// Pushes the records of the triangles onto the face's list in order, each
// with an added reference; *pushed tells how.
void face_push_records(ShellRecord* f, TopoTriangle* const* tris, std::size_t n, MeshContext* ctx,
                       PushedFace* pushed) {
  pushed->records.clear();
  pushed->cells.clear();
  if (n < kParallelCells) {
    for (TopoTriangle* t : std::span(tris, n)) {
      if (!t->rec) continue;
      TriCell* c = trilist_push(&f->tris, 0, ctx);
      if (!c) throw FloodStop{true};
      c->tri = tri_addref(t->rec);
    }
    return;
  }
  std::vector<TriRecord*> recs = face_records_in_order(tris, n);
  std::vector<TriCell*> cells = take_cells(recs.size());
  push_records_into(&f->tris, cells, recs.data(), recs.size(), false);
  // The last cell pushed heads the list.
  std::reverse(cells.begin(), cells.end());
  pushed->records = std::move(recs);
  pushed->cells = std::move(cells);
}

// Floods one face from the seed (its mark already set) into a new record of
// faces; answers the record's index. The face takes its triangles in flood
// order once the flood is done: the record's sums on all cores for a big face.
// A new face record of faces started at seed, without triangles; answers its
// index.
int32_t new_face(TopoTriangle* seed, ShellArray* faces) {
  ShellRecord* f = shell_array_add(faces);
  if (!f) throw FloodStop{true};
  f->number = faces->count;
  f->texture = -1;
  f->first = seed;
  return faces->count - 1;
}

int32_t flood_face(TopoTriangle* seed, ShellArray* faces, bool simple, MeshContext* ctx,
                   PushedFace* pushed) {
  const int32_t index = new_face(seed, faces);
  ShellRecord* f = &faces->records[index];
  std::vector<TopoTriangle*> queue{seed};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    if (topo_poll_stop()) throw FloodStop{false};
    // The flood waits on memory: the neighbours of a triangle a few places
    // ahead are asked for early.
    if (head + 16 < queue.size())
      for (const TopoTriangle* r : queue[head + 16]->nb)
        if (r) __builtin_prefetch(r);
    TopoTriangle* p = queue[head];
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* q = p->nb[i];
      if (!q || q->mark != 0 || !joins(p, q, simple)) continue;
      q->mark = 1;
      count_flood_errors(q);
      queue.push_back(q);
    }
  }
  shell_add_triangles(f, queue.data(), queue.size());
  for (auto it = queue.rbegin(); it != queue.rend(); ++it)
    if (const TexCorners* tex = toptri_tex(*it)) {
      f->texture = tex->texture;
      break;
    }
  face_push_records(f, queue.data(), queue.size(), ctx, pushed);
  return index;
}

void set_done(TreeNode* root) {
  std::vector<TreeNode*> stack{root};
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    n->done = 1;
    stack.push_back(n->right);
    stack.push_back(n->left);
  }
}

// Seeds of the current shell inside a box: depth first over the nodes with
// `done` set whose box overlaps it, the cells of each leaf not yet stamped.
class BoxSeedSearch {
 public:
  BoxSeedSearch(TreeNode* root, const float* box, uint32_t stamp) : box_(box), stamp_(stamp) {
    if (root) stack_.push_back(root);
  }
  TopoTriangle* next() {
    for (;;) {
      while (cell_) {
        TriCell* c = cell_;
        cell_ = c->next;
        TriRecord* r = c->tri;
        if (!r || r->stamp == stamp_) continue;
        r->stamp = stamp_;
        TopoTriangle* t = r->topo;
        if (t && t->mark == 0 && t->shell == g_state.current_shell) return t;
      }
      if (stack_.empty()) return nullptr;
      TreeNode* n = stack_.back();
      stack_.pop_back();
      if (!n || !n->done || !box_overlaps_inline(n->box, box_, 3)) continue;
      if (n->left || n->right) {
        stack_.push_back(n->right);
        stack_.push_back(n->left);
      } else {
        cell_ = n->tris;
      }
    }
  }

 private:
  const float* box_;
  uint32_t stamp_;
  std::vector<TreeNode*> stack_;
  TriCell* cell_ = nullptr;
};

// Tests set it to walk every face's list when writing the faces.
bool g_walk_face_lists = false;

// The cells of faces' lists pushed at once, each list's from its first on:
// writing the faces takes them instead of walking those lists.
class KnownLists {
 public:
  void add(const TriCell* head, std::vector<TriCell*> cells) {
    if (head && !cells.empty() && cells.front() == head) lists_.emplace_back(head, std::move(cells));
  }
  // The cells of the list that head starts, taken; none when not known.
  std::vector<TriCell*> take(const TriCell* head) {
    std::vector<TriCell*> cells;
    for (auto& [first, known] : lists_)
      if (first == head && !known.empty()) {
        cells.swap(known);
        break;
      }
    return cells;
  }

 private:
  std::vector<std::pair<const TriCell*, std::vector<TriCell*>>> lists_;
};

int faces_write_known(ShellArray* faces, const TextureSpaces* ts, int* err, MeshContext* ctx,
                      KnownLists* known);

// The leaves' records all start unseen before the members take their leaves.
bool g_unseen_start = false;
// From this many members a shell's box check runs on all cores.
std::size_t g_parallel_enters_from = 16384;
// Shells whose seeds were taken from their members.
std::atomic<std::size_t> g_member_seeded{0};

// A face right after its flood, with how its records were pushed.
using FaceDone = std::function<void(ShellRecord&, PushedFace&)>;

// The triangles of each shell number in the order of the seed searches' walk
// (depth first, left before right, each record at its first cell), with the
// leaf of that first cell: a shell whose floods left none is not searched
// again, and when every leaf it needs (with all nodes above) is one its box
// search enters, its seeds are its members in this order, as the search
// meets them.
struct ShellMembers {
  struct Member {
    int32_t shell;
    int32_t leaf;  // index into nodes, once find_leaves found it
    TopoTriangle* t;  // the record's triangle when gathered
    TriRecord* r;
  };
  UnfilledVector<Member> by_shell;  // sorted by shell, walk order within
  std::vector<TreeNode*> nodes;  // every node of the tree, walk order
  std::vector<int32_t> parent;   // of nodes; -1 at the root
  std::vector<uint32_t> entered;  // of nodes: the check that found the node entered
  uint32_t check = 0;
  const TreeNode* root = nullptr;
  uint32_t tri_count = 0;
  bool leaves_known = false, leaves_ok = false;

  static bool by_number(const Member& a, const Member& b) { return a.shell < b.shell; }

  // The members in walk order, gathered on all cores for a big tree; their
  // leaves wait for find_leaves.
  void build(MeshContext* ctx) {
    root = ctx->tree;
    tri_count = ctx->tri_count;
    if (!ctx->tree) return;
    std::vector<std::vector<Member>> runs(kWalkRuns);
    tree_walk_records_runs<int32_t>(
        ctx->tree, ctx,
        [](const TriRecord* r, int32_t* shell) {
          *shell = r->topo->shell;
          return true;
        },
        [&runs](std::size_t k, TriRecord* r, int32_t shell) {
          runs[k].push_back({shell, 0, r->topo, r});
        },
        [&runs](std::size_t k, std::size_t n) { runs[k].reserve(n); });
    std::vector<std::size_t> first(runs.size() + 1, 0);  // each run's first place
    for (std::size_t k = 0; k < runs.size(); ++k) first[k + 1] = first[k] + runs[k].size();
    const std::size_t total = first.back();
    by_shell.resize(total);
    if (!sort_runs(runs)) {
      for (std::size_t k = 0; k < runs.size(); ++k)
        std::copy(runs[k].begin(), runs[k].end(), by_shell.begin() + static_cast<std::ptrdiff_t>(first[k]));
      if (!counting_sort()) std::stable_sort(by_shell.begin(), by_shell.end(), by_number);
    }
  }
  // The stable sort by shell as a counting sort when the shell numbers span
  // no more than a few times the members; false (nothing done) otherwise.
  bool counting_sort() {
    if (by_shell.size() < 2) return true;
    const auto [lo, hi] = std::minmax_element(by_shell.begin(), by_shell.end(), by_number);
    const int64_t span = static_cast<int64_t>(hi->shell) - lo->shell + 1;
    if (span > 4 * static_cast<int64_t>(by_shell.size()) + 1024) return false;
    const int32_t base = lo->shell;
    std::vector<std::size_t> at(static_cast<std::size_t>(span) + 1, 0);
    for (const Member& e : by_shell) ++at[static_cast<std::size_t>(e.shell - base) + 1];
    for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
    UnfilledVector<Member> sorted(by_shell.size());
    for (const Member& e : by_shell) sorted[at[static_cast<std::size_t>(e.shell - base)]++] = e;
    by_shell.swap(sorted);
    return true;
  }
  // The runs joined in order into by_shell, sorted by shell (stable), on all
  // cores: a count of each shell number in each run when the numbers span at
  // most kSortSpan; false (nothing done) otherwise.
  static constexpr int64_t kSortSpan = 4096;
  bool sort_runs(const std::vector<std::vector<Member>>& runs) {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (const std::vector<Member>& run : runs)
      for (const Member& m : run) {
        lo = std::min(lo, m.shell);
        hi = std::max(hi, m.shell);
      }
    if (by_shell.empty()) return true;
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    if (span > kSortSpan) return false;
    const auto width = static_cast<std::size_t>(span);
    // at[k * width + s]: where run k's first member of shell lo + s goes.
    std::vector<std::size_t> at(runs.size() * width, 0);
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, runs.size(), 1), [&](const Range& rr) {
      for (std::size_t k = rr.begin(); k != rr.end(); ++k)
        for (const Member& m : runs[k]) ++at[k * width + static_cast<std::size_t>(m.shell - lo)];
    });
    std::size_t place = 0;
    for (std::size_t sh = 0; sh < width; ++sh)
      for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::size_t n = at[k * width + sh];
        at[k * width + sh] = place;
        place += n;
      }
    tbb::parallel_for(Range(0, runs.size(), 1), [&](const Range& rr) {
      for (std::size_t k = rr.begin(); k != rr.end(); ++k)
        for (const Member& m : runs[k]) by_shell[at[k * width + static_cast<std::size_t>(m.shell - lo)]++] = m;
    });
    return true;
  }
  // The nodes of the tree in walk order with their parents, and each
  // member's leaf (that of its record's first cell), on all cores: each
  // record takes the number of the first leaf holding it in its stamp (an
  // atomic minimum), then all end with a fresh stamp. False when a member's
  // record is no longer in the tree (the searches then go through the tree).
  bool find_leaves(MeshContext* ctx) {
    if (!leaves_known) {
      leaves_known = true;
      try {
        leaves_ok = walk_leaves(ctx);
      } catch (const std::bad_alloc&) {
        leaves_ok = false;
      }
    }
    return leaves_ok;
  }
  bool walk_leaves(MeshContext* ctx) {
    std::vector<TreeNode*> leaves;
    std::vector<int32_t> leaf_node;  // of leaves: its index into nodes
    std::vector<std::pair<TreeNode*, int32_t>> stack{{ctx->tree, -1}};
    while (!stack.empty()) {
      const auto [n, up] = stack.back();
      stack.pop_back();
      if (!n) continue;
      const auto id = static_cast<int32_t>(nodes.size());
      nodes.push_back(n);
      parent.push_back(up);
      if (n->left || n->right) {
        stack.emplace_back(n->right, id);
        stack.emplace_back(n->left, id);
        continue;
      }
      leaves.push_back(n);
      leaf_node.push_back(id);
    }
    constexpr uint32_t kUnseen = UINT32_MAX, kAway = UINT32_MAX - 1;
    if (leaves.size() >= kAway) return false;
    using Range = tbb::blocked_range<std::size_t>;
    const auto stamp_of = [](TriRecord* r) { return std::atomic_ref<uint32_t>(r->stamp); };
    const auto each_member = [&](auto&& body) {
      tbb::parallel_for(Range(0, by_shell.size(), 4096), [&](const Range& rg) {
        for (std::size_t k = rg.begin(); k != rg.end(); ++k) body(by_shell[k]);
      });
    };
    const auto each_cell = [&](auto&& body) {
      tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& rg) {
        for (std::size_t i = rg.begin(); i != rg.end(); ++i)
          for (TriCell* c = leaves[i]->tris; c; c = c->next)
            if (c->tri) body(c->tri, static_cast<uint32_t>(i));
      });
    };
    const uint32_t stamp = ++ctx->visit_stamp;
    each_member([&](Member& m) { stamp_of(m.r).store(kAway, std::memory_order_relaxed); });
    // Only the members' stamps are read below, and every cell's ends fresh:
    // the others need no start.
    if (g_unseen_start)
      each_cell([&](TriRecord* r, uint32_t) { stamp_of(r).store(kUnseen, std::memory_order_relaxed); });
    each_cell([&](TriRecord* r, uint32_t leaf) {
      auto st = stamp_of(r);
      uint32_t seen = st.load(std::memory_order_relaxed);
      while (leaf < seen && !st.compare_exchange_weak(seen, leaf, std::memory_order_relaxed)) {
      }
    });
    // A member left away is no record of the tree: it takes the stamp here.
    std::atomic<bool> away{false};
    each_member([&](Member& m) {
      const uint32_t first = m.r->stamp;
      if (first < kAway) {
        m.leaf = leaf_node[first];
        return;
      }
      away.store(true, std::memory_order_relaxed);
      m.r->stamp = stamp;
    });
    each_cell([&](TriRecord* r, uint32_t) { stamp_of(r).store(stamp, std::memory_order_relaxed); });
    return !away.load();
  }
  std::pair<const Member*, const Member*> of(int32_t shell) const {
    const Member* begin = by_shell.data();
    const Member* end = begin + by_shell.size();
    return std::equal_range(begin, end, Member{shell, 0, nullptr, nullptr}, by_number);
  }
  bool all_marked(int32_t shell) const {
    const auto [a, b] = of(shell);
    const auto marked = [shell](const Member* from, const Member* to) {
      for (const Member* m = from; m != to; ++m)
        if (m->t->mark == 0 || m->t->shell != shell) return false;
      return true;
    };
    constexpr std::ptrdiff_t kParallelFrom = 16384;
    if (b - a < kParallelFrom) return marked(a, b);
    using Range = tbb::blocked_range<std::size_t>;
    return tbb::parallel_reduce(
        Range(0, static_cast<std::size_t>(b - a), 4096), true,
        [&marked, first = a](const Range& r, bool all) {
          return all && marked(first + r.begin(), first + r.end());
        },
        [](bool x, bool y) { return x && y; });
  }
  // Whether the box search of the shell (in ctx's tree as it was built)
  // enters the leaf of every member's first cell and every node above it.
  bool search_enters_all(int32_t shell, const float* box, MeshContext* ctx) {
    if (ctx->tree != root || ctx->tri_count != tri_count || !find_leaves(ctx)) return false;
    if (entered.empty() || ++check == 0) {
      entered.assign(nodes.size(), 0u);
      check = 1;
    }
    const auto [a, b] = of(shell);
    // Each path up from a leaf ends at a node another one entered: the
    // answer is that of every path, in whatever order they are taken.
    const auto enters = [&](const Member* from, const Member* to) {
      for (const Member* m = from; m != to; ++m)
        for (int32_t k = m->leaf; k >= 0; k = parent[static_cast<std::size_t>(k)]) {
          std::atomic_ref<uint32_t> mark(entered[static_cast<std::size_t>(k)]);
          if (mark.load(std::memory_order_relaxed) == check) break;
          const TreeNode* n = nodes[static_cast<std::size_t>(k)];
          if (!n->done || !box_overlaps_inline(n->box, box, 3)) return false;
          mark.store(check, std::memory_order_relaxed);
        }
      return true;
    };
    if (static_cast<std::size_t>(b - a) < g_parallel_enters_from) return enters(a, b);
    using Range = tbb::blocked_range<std::size_t>;
    return tbb::parallel_reduce(
        Range(0, static_cast<std::size_t>(b - a), 4096), true,
        [&enters, first = a](const Range& r, bool all) {
          return all && enters(first + r.begin(), first + r.end());
        },
        [](bool x, bool y) { return x && y; });
  }
};

bool g_search_every_shell = false;
std::size_t g_parallel_faces_from = 16384;
// Big faces among others take their areas summed in order (see ShellFaces::take).
bool g_near_face_areas = true;
std::atomic<std::size_t> g_near_areas_settled{0};
std::atomic<std::size_t> g_parallel_faces_taken{0};

// Whether q joins a face of p's set: joins() with p's set as the current one,
// which it is for every triangle a flood has taken.
bool joins_in_set(const TopoTriangle* p, const TopoTriangle* q, bool simple) {
  return joins_set(p, q, toptri_set_id(p), simple);
}

// The faces of one shell found on all cores. When every link of a member
// leads to a member that links back, and each joins both ways or neither, the
// flood from any triangle takes exactly the connected piece of the joins
// around it; the pieces come from a union-find over the members in walk
// order, whose roots are each piece's first member. A face then takes its
// triangles in walk order rather than in flood order: the same record as
// long as no box side lies at zero (where -0 and +0 compare equal and the
// first met stays) and no two of its triangles share both id and corners
// (the object's order of them would follow the list's).
class ShellFaces {
 public:
  // False (nothing changed) when the floods decide.
  bool find(const ShellMembers& members, const TopoTriangle* seed, bool simple) {
    const int32_t shell = seed->shell;
    const auto [a, b] = members.of(shell);
    const auto n = static_cast<std::size_t>(b - a);
    if (n < g_parallel_faces_from || n >= INT32_MAX) return false;
    using Range = tbb::blocked_range<std::size_t>;
    try {
      tris_.resize(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Members unmarked in the shell, each once; marked with their place + 1.
    const bool fresh = tbb::parallel_reduce(
        Range(0, n, 4096), true,
        [&](const Range& r, bool ok) {
          for (std::size_t i = r.begin(); ok && i != r.end(); ++i) {
            TopoTriangle* t = a[i].t;
            ok = t && a[i].r && a[i].r->topo == t && t->mark == 0 && t->shell == shell;
            tris_[i] = t;
          }
          return ok;
        },
        [](bool x, bool y) { return x && y; });
    if (!fresh) return false;
    tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) tris_[i]->mark = static_cast<int32_t>(i + 1);
    });
    // The marks go back to zero however find() ends, memory running out too.
    struct Unmark {
      std::span<TopoTriangle*> tris;
      ~Unmark() {
        tbb::parallel_for(Range(0, tris.size(), 4096), [&](const Range& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) tris[i]->mark = 0;
        });
      }
    } unmark{std::span<TopoTriangle*>(tris_.data(), n)};
    UnionParents parent(n);
    tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        parent[i].store(static_cast<uint32_t>(i), std::memory_order_relaxed);
    });
    const auto place = [&](const TopoTriangle* q) -> int64_t {
      const int64_t j = static_cast<int64_t>(q->mark) - 1;
      return j >= 0 && j < static_cast<int64_t>(n) && tris_[static_cast<std::size_t>(j)] == q ? j : -1;
    };
    const bool plain = tbb::parallel_reduce(
        Range(0, n, 4096), true,
        [&](const Range& r, bool ok) {
          for (std::size_t i = r.begin(); ok && i != r.end(); ++i) {
            const TopoTriangle* p = tris_[i];
            ok = place(p) == static_cast<int64_t>(i);
            for (int k = 0; ok && k < 3; ++k) {
              const TopoTriangle* q = p->nb[k];
              if (!q) continue;
              const int64_t j = place(q);
              const bool back = q->nb[0] == p || q->nb[1] == p || q->nb[2] == p;
              ok = j >= 0 && back;
              // A link that leads back is met from both ends: its joins are
              // asked at the lower place.
              if (!ok || static_cast<std::size_t>(j) <= i) continue;
              const bool there = joins_in_set(p, q, simple);
              ok = there == joins_in_set(q, p, simple);
              if (ok && there) union_find_unite(parent, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            }
          }
          return ok;
        },
        [](bool x, bool y) { return x && y; });
    const int64_t seed_place = place(seed);
    if (!plain || seed_place < 0 || !ids_order_triangles(tris_.data(), n)) return false;
    seed_place_ = static_cast<std::size_t>(seed_place);
    // Each piece's members in walk order, the pieces by their roots.
    root_.resize(n);
    tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        root_[i] = union_find_root(parent, static_cast<uint32_t>(i));
    });
    find_roots();
    if (roots_.size() == 1) {
      // One face: the members as they are.
      start_ = {0, static_cast<uint32_t>(n)};
      pieces_ = tris_.data();
    } else {
      order_pieces();
    }
    return true;
  }

  // The place among the members of the seed find() was given.
  std::size_t seed_place() const { return seed_place_; }

  // The places of the pieces' roots (each piece's first member), ascending:
  // the only members a seed search meets unmarked once the seed's face is
  // taken, every other member being taken with its root's face before.
  const std::vector<uint32_t>& roots() const { return roots_; }

  // The face whose flood starts at the member at place i (its mark set): its
  // record added to faces as flood_face adds it; answers its index. The
  // flood makes it when the face's box has a side at zero.
  int32_t take(std::size_t i, ShellArray* faces, bool simple, MeshContext* ctx,
               PushedFace* pushed) {
    TopoTriangle* seed = tris_[i];
    const uint32_t r = root_[i];  // the piece's number
    TopoTriangle* const* first = pieces_ + start_[r];
    const std::size_t count = start_[r + 1] - start_[r];
    const int32_t index = new_face(seed, faces);
    ShellRecord* f = &faces->records[index];
    // A lone piece is the shell's only face: nothing orders it by its area.
    // A big one among others takes its area summed in order, made exact
    // once all faces are taken where the order needs it.
    const bool ordered = roots_.size() > 1;
    double bound = 0.0;
    if (ordered && g_near_face_areas) {
      const double before = f->area;
      shell_add_triangles_near_area(f, first, count, &bound);
      if (bound < 0.0) f->area = before + shell_triangles_area(first, count);
      if (bound > 0.0) near_.push_back({index, r, before, bound});
    } else {
      shell_add_triangles(f, first, count, ordered);
    }
    for (float side : f->box)
      if (!(side != 0.0f && std::isfinite(side))) {
        if (bound > 0.0) near_.pop_back();
        --faces->count;
        return flood_face(seed, faces, simple, ctx, pushed);
      }
    // The flood polls once for each triangle it takes off its queue.
    if (topo_poll_stop_n(count) != count) throw FloodStop{false};
    // The flood counts the errors of the triangles it reaches, not the seed's.
    using Range = tbb::blocked_range<std::size_t>;
    struct Errors {
      int32_t n[4] = {};
    };
    auto mark = [&](std::size_t from, std::size_t to, Errors acc) {
      for (std::size_t k = from; k != to; ++k) {
        TopoTriangle* t = first[k];
        t->mark = 1;
        if (t != seed) add_flood_errors(t, acc.n);
      }
      return acc;
    };
    // Most faces are a few triangles: those are marked here.
    constexpr std::size_t kGrain = 4096;
    const Errors e =
        count < kGrain ? mark(0, count, Errors{})
                       : tbb::parallel_reduce(
                             Range(0, count, kGrain), Errors{},
                             [&](const Range& rg, Errors acc) { return mark(rg.begin(), rg.end(), acc); },
                             [](Errors x, const Errors& y) {
                               for (int k = 0; k < 4; ++k) x.n[k] += y.n[k];
                               return x;
                             });
    for (int k = 0; k < 4; ++k) face_flood_error_counters[k] += e.n[k];
    // The joins keep a face to one texture.
    for (std::size_t k = 0; k < count; ++k)
      if (const TexCorners* tex = toptri_tex(first[k])) {
        f->texture = tex->texture;
        break;
      }
    face_push_records(f, first, count, ctx, pushed);
    g_parallel_faces_taken.fetch_add(1, std::memory_order_relaxed);
    return index;
  }

  // The areas take() summed in order made the sorted sums wherever another
  // face's area (or where it may lie) is as near as the sum may be off, so
  // that the faces sort by area as they would with every area sorted.
  // Answers how many were made so.
  std::size_t settle_areas(ShellArray* faces) {
    if (near_.empty()) return 0;
    const auto count = static_cast<std::size_t>(faces->count);
    std::vector<int32_t> near_of(count, -1);  // of faces: its place in near_
    for (std::size_t k = 0; k < near_.size(); ++k)
      near_of[static_cast<std::size_t>(near_[k].index)] = static_cast<int32_t>(k);
    std::vector<uint8_t> settle(near_.size(), 0);
    for (std::size_t k = 0; k < near_.size(); ++k) {
      const auto self = static_cast<std::size_t>(near_[k].index);
      const double a = faces->records[self].area;
      for (std::size_t j = 0; j < count && !settle[k]; ++j) {
        if (j == self) continue;
        const int32_t m = near_of[j];
        const double off =
            near_[k].bound + (m >= 0 ? near_[static_cast<std::size_t>(m)].bound : 0.0);
        // A NaN or infinite area compares alike with any finite one.
        if (std::fabs(a - faces->records[j].area) <= off) {
          settle[k] = 1;
          if (m >= 0) settle[static_cast<std::size_t>(m)] = 1;
        }
      }
    }
    std::size_t made = 0;
    for (std::size_t k = 0; k < near_.size(); ++k) {
      if (!settle[k]) continue;
      const NearArea& e = near_[k];
      const std::size_t from = start_[e.piece], to = start_[e.piece + 1];
      faces->records[e.index].area = e.before + shell_triangles_area(pieces_ + from, to - from);
      ++made;
    }
    near_.clear();
    return made;
  }

 private:
  static constexpr std::size_t kRunPlaces = std::size_t{1} << 16;

  // A face whose area take() summed in order, within bound of the sorted sum.
  struct NearArea {
    int32_t index;  // into faces
    uint32_t piece;
    double before;
    double bound;
  };
  std::vector<NearArea> near_;

  // roots_ from root_, on all cores in runs of places.
  void find_roots() {
    const std::size_t n = tris_.size();
    const std::size_t runs = (n + kRunPlaces - 1) / kRunPlaces;
    std::vector<std::vector<uint32_t>> found(runs);
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, runs, 1), [&](const Range& rr) {
      for (std::size_t k = rr.begin(); k != rr.end(); ++k)
        for (std::size_t i = k * kRunPlaces; i < std::min(n, (k + 1) * kRunPlaces); ++i)
          if (root_[i] == i) found[k].push_back(static_cast<uint32_t>(i));
    });
    roots_.clear();
    for (const std::vector<uint32_t>& f : found) roots_.insert(roots_.end(), f.begin(), f.end());
  }

  // The members by piece into order_, walk order within, the pieces in the
  // order of their roots; root_ then holds each member's piece number and
  // start_ each piece's first place. On all cores (a count of each piece in
  // each run of places) when the pieces are few.
  static constexpr std::size_t kCountedPieces = 4096;
  void order_pieces() {
    const std::size_t n = tris_.size();
    const std::size_t pieces = roots_.size();
    using Range = tbb::blocked_range<std::size_t>;
    {
      UnfilledVector<uint32_t> number(n);
      tbb::parallel_for(Range(0, pieces, 4096), [&](const Range& r) {
        for (std::size_t p = r.begin(); p != r.end(); ++p) number[roots_[p]] = static_cast<uint32_t>(p);
      });
      tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) root_[i] = number[root_[i]];
      });
    }
    order_.resize(n);
    start_.assign(pieces + 1, 0);
    if (pieces > kCountedPieces) {
      for (std::size_t i = 0; i < n; ++i) ++start_[root_[i] + 1];
      for (std::size_t p = 0; p < pieces; ++p) start_[p + 1] += start_[p];
      std::vector<uint32_t> at(start_.begin(), start_.end() - 1);
      for (std::size_t i = 0; i < n; ++i) order_[at[root_[i]]++] = tris_[i];
      pieces_ = order_.data();
      return;
    }
    const std::size_t runs = (n + kRunPlaces - 1) / kRunPlaces;
    // at[k * pieces + p]: where run k's first member of piece p goes.
    std::vector<uint32_t> at(runs * pieces, 0);
    const auto each_run = [&](auto&& body) {
      tbb::parallel_for(Range(0, runs, 1), [&](const Range& rr) {
        for (std::size_t k = rr.begin(); k != rr.end(); ++k)
          for (std::size_t i = k * kRunPlaces; i < std::min(n, (k + 1) * kRunPlaces); ++i) body(k, i);
      });
    };
    each_run([&](std::size_t k, std::size_t i) { ++at[k * pieces + root_[i]]; });
    uint32_t place = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
      start_[p] = place;
      for (std::size_t k = 0; k < runs; ++k) {
        const uint32_t c = at[k * pieces + p];
        at[k * pieces + p] = place;
        place += c;
      }
    }
    start_[pieces] = place;
    each_run([&](std::size_t k, std::size_t i) { order_[at[k * pieces + root_[i]]++] = tris_[i]; });
    pieces_ = order_.data();
  }

  std::size_t seed_place_ = 0;
  UnfilledVector<TopoTriangle*> tris_;   // the members in walk order
  UnfilledVector<uint32_t> root_;        // of tris_: its piece's root, then its piece's number
  std::vector<uint32_t> roots_;          // the roots' places, ascending
  std::vector<uint32_t> start_;          // of pieces: the piece's first place in pieces_
  UnfilledVector<TopoTriangle*> order_;  // the members by piece when there are several
  TopoTriangle* const* pieces_ = nullptr;  // the members by piece, walk order within
};

// flood_shell with the faces found on all cores (parallel true), or the floods'.
void flood_shell_into(const ShellRecord& shell, ShellArray* faces, bool simple, MeshContext* ctx,
                      const FaceDone& on_face, ShellMembers* members, ShellFaces& found,
                      bool& parallel) {
  TopoTriangle* seed = shell.first;
  if (!seed) return;
  g_state.current_shell = seed->shell;
  const uint32_t stamp = ++ctx->visit_stamp;
  PushedFace pushed;
  if (members && !g_search_every_shell && seed->mark == 0) {
    try {
      parallel = found.find(*members, seed, simple);
    } catch (const std::bad_alloc&) {
      parallel = false;
    }
  }
  if (seed->mark == 0) {
    seed->mark = 1;
    g_state.current_set = toptri_set_id(seed);
    const int32_t k = parallel ? found.take(found.seed_place(), faces, simple, ctx, &pushed)
                               : flood_face(seed, faces, simple, ctx, &pushed);
    on_face(faces->records[k], pushed);
  }
  if (members && !g_search_every_shell) {
    if (members->all_marked(seed->shell)) return;
    if (members->search_enters_all(seed->shell, shell.box, ctx)) {
      g_member_seeded.fetch_add(1, std::memory_order_relaxed);
      // The search's seeds: the members it would meet, in its order.
      const auto [a, b] = members->of(seed->shell);
      const auto seed_at = [&](const ShellMembers::Member* m) {
        TopoTriangle* t = m->r->topo;
        if (!t || t->mark != 0 || t->shell != g_state.current_shell) return;
        t->mark = 1;
        g_state.current_set = toptri_set_id(t);
        const int32_t k = parallel ? found.take(static_cast<std::size_t>(m - a), faces, simple, ctx, &pushed)
                                   : flood_face(t, faces, simple, ctx, &pushed);
        on_face(faces->records[k], pushed);
      };
      if (parallel) {
        for (const uint32_t i : found.roots()) seed_at(a + i);
      } else {
        for (const ShellMembers::Member* m = a; m != b; ++m) seed_at(m);
      }
      return;
    }
  }
  BoxSeedSearch search(ctx->tree, shell.box, stamp);
  while (TopoTriangle* s = search.next()) {
    s->mark = 1;
    g_state.current_set = toptri_set_id(s);
    const int32_t k = flood_face(s, faces, simple, ctx, &pushed);
    on_face(faces->records[k], pushed);
  }
}

// Floods every face of the shell: from its seed, then from the seeds left in
// its box. on_face sees each face right after its flood. The faces found on
// all cores settle their areas once all are taken.
void flood_shell(const ShellRecord& shell, ShellArray* faces, bool simple, MeshContext* ctx,
                 const FaceDone& on_face, ShellMembers* members = nullptr) {
  ShellFaces found;
  bool parallel = false;
  flood_shell_into(shell, faces, simple, ctx, on_face, members, found, parallel);
  if (parallel)
    g_near_areas_settled.fetch_add(found.settle_areas(faces), std::memory_order_relaxed);
}

// Releases the faces' lists and records.
void faces_release(ShellArray* faces, MeshContext* ctx) { shells_free(faces, ctx); }

double total_area(const ShellArray* shells) {
  double a = 0.0;
  for (int32_t i = 0; i < shells->count; ++i) a += shells->records[i].area;
  return a;
}

bool ordinary_shell(const ShellRecord& s, double total) {
  return !shell_is_negligible(&s, total) && s.kind != 3 && s.kind != 4 && s.first;
}

// The shells an output writes.
bool written_shell(const ShellRecord& s, double total, const ShellOutputParams& p) {
  return p.keep_triangles ? s.first != nullptr : ordinary_shell(s, total);
}

void begin_output(const ShellOutputParams& p, MeshContext* ctx) {
  g_state.normal_angle = p.normal_angle;
  g_state.cos_limit = p.cos_limit;
  if (ctx->tree) {
    tree_clear_marks(ctx->tree);
    set_done(ctx->tree);  // the seed searches walk nodes with `done` set
  }
}

void sort_faces(ShellArray* faces, const ShellOutputParams& p) {
  if (p.textures && !p.textures->entries.empty())
    shells_sort_by_texture(faces);
  else
    shells_sort_by_area(faces);
}

// Objects whose records have no open edge skip the outline's walk; tests set
// true to walk them too.
bool g_walk_closed_outlines = false;

// Whether a triangle of the records has an edge without a neighbour, on all
// cores for many.
bool records_have_open_edge(const std::vector<TriRecord*>& recs) {
  const auto open = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i != to; ++i) {
      const TopoTriangle* t = recs[i] ? recs[i]->topo : nullptr;
      if (t && (!t->nb[0] || !t->nb[1] || !t->nb[2])) return true;
    }
    return false;
  };
  if (recs.size() < kParallelCells) return open(0, recs.size());
  using Range = tbb::blocked_range<std::size_t>;
  return tbb::parallel_reduce(
      Range(0, recs.size(), 4096), false,
      [&](const Range& r, bool any) { return any || open(r.begin(), r.end()); },
      [](bool a, bool b) { return a || b; });
}

// The boundary polygons of the mesh: chains of edges without a neighbour.
void outline_build(MeshContext* ctx, PolygonNode** out, int32_t* count) {
  struct Edge {
    int from, to;
    const MeshVertex* a;
    const MeshVertex* b;
  };
  std::unordered_map<const MeshVertex*, int> ids;
  std::vector<std::vector<int>> starts;
  std::vector<Edge> edges;
  auto id_of = [&](const MeshVertex* v) {
    auto [it, fresh] = ids.emplace(v, static_cast<int>(starts.size()));
    if (fresh) starts.emplace_back();
    return it->second;
  };
  // The triangles with an open edge in walk order, found on all cores.
  std::vector<std::vector<TopoTriangle*>> open(kWalkRuns);
  tree_walk_records_runs<char>(
      ctx->tree, ctx,
      [](const TriRecord* r, char*) {
        const TopoTriangle* t = r->topo;
        return !t->nb[0] || !t->nb[1] || !t->nb[2];
      },
      [&open](std::size_t k, TriRecord* r, char) { open[k].push_back(r->topo); });
  for (const std::vector<TopoTriangle*>& run : open)
    for (const TopoTriangle* t : run)
      for (int i = 0; i < 3; ++i) {
        const MeshVertex* a = t->v[i];
        const MeshVertex* b = t->v[(i + 1) % 3];
        if (t->nb[i] || !a || !b) continue;
        const int from = id_of(a), to = id_of(b);
        starts[static_cast<std::size_t>(from)].push_back(static_cast<int>(edges.size()));
        edges.push_back({from, to, a, b});
      }
  std::vector<bool> used(edges.size(), false);
  // Each vertex's edges before its cursor are used (edges are only ever
  // taken), so the first unused one is found from there.
  std::vector<std::size_t> cursor(starts.size(), 0);
  // New polygons go after the last one of the list, found once.
  PolygonNode** tail = out;
  while (*tail) tail = &(*tail)->next;
  for (std::size_t e0 = 0; e0 < edges.size(); ++e0) {
    if (used[e0]) continue;
    IntersectionPolygon* plg = nullptr;
    int err = 0;
    if (!plg_list_new(&plg, tail, 0, 0, &err)) throw FloodStop{true};
    tail = &(*tail)->next;
    ++*count;
    if (!plg_add_point(plg, vertex_point(edges[e0].a), nullptr, 0)) throw FloodStop{true};
    std::size_t e = e0;
    for (;;) {
      used[e] = true;
      if (!plg_add_point(plg, vertex_point(edges[e].b), nullptr, 0)) throw FloodStop{true};
      if (edges[e].to == edges[e0].from) break;
      int next = -1;
      const std::vector<int>& from = starts[static_cast<std::size_t>(edges[e].to)];
      std::size_t& at = cursor[static_cast<std::size_t>(edges[e].to)];
      while (at < from.size() && used[static_cast<std::size_t>(from[at])]) ++at;
      if (at < from.size()) next = from[at];
      if (next < 0) break;
      e = static_cast<std::size_t>(next);
    }
  }
}

std::string gap_question(int shells, int open) {
  char text[400];
  std::snprintf(text, sizeof text,
                "The model has a large number of shells (%d) which are mostly open (%d).\r\n"
                "You may want to turn off the gap curve display to avoid memory problems.\r\n"
                "\r\nTurn of gap display?",
                shells, open);
  return text;
}

// An ICKTXT object for the triangles of the list: named group, new context
// (its handle in word 26), words 70-72, tree. The list is sorted by the
// triangles' ids first, unless records are given: the list's records, which
// it holds in that order already; the tree then takes the list's cells
// (*list ends null). Answers the object's offset in the model buffer and the
// context; throws FloodStop on exhausted memory (the object stays in the
// model).
std::ptrdiff_t make_object(const ShellOutputParams& p, int32_t word70, bool first, std::size_t* index,
                           TriCell** list, int count, MeshContext* ctx, MeshContext** made,
                           int* children = nullptr, const std::vector<TriRecord*>* records = nullptr) {
  std::size_t off = 0;
  int32_t* obj = children ? model_add_named_group_counted(p.model_name, p.name_suffix, children, &off)
                          : model_add_named_group(p.model_name, p.name_suffix, 1, &off);
  if (!obj) throw FloodStop{true};
  if (first && index) *index = off;
  MeshContext* oc = mesh_context_new();
  if (!oc) throw FloodStop{true};
  *made = oc;
  // The records are shared with ctx: the new context's visit stamps start
  // where ctx's are, so that neither walk skips a record the other stamped.
  oc->visit_stamp = ctx->visit_stamp;
  set_record_word26_ptr(obj, mesh_context_handle(oc));
  set_record_subtype(obj, ICKTXT);
  set_record_word70(obj, word70);
  set_record_word71(obj, p.word71);
  set_record_word72(obj, p.word72);
  // The tree takes the triangles in the order of their ids, not of the
  // floods: the object's walks (and so the seeds of a Verify of it) and its
  // saved records follow the triangles, not where this run's floods began.
  float box[6];
  if (records) {
    records_box(records->data(), records->size(), box);
  } else {
    sort_list_by_id(*list);
    trilist_box(*list, box);
  }
  int err = 0;
  if (records) {
    // The build's stamps start at zero, set on all cores from the records.
    const std::vector<TriRecord*>& recs = *records;
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, recs.size(), 4096), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        if (recs[i]) recs[i]->stamp = 0;
    });
    if (!mesh_tree_build_consume(list, static_cast<uint32_t>(count), box, &err, oc))
      throw FloodStop{true};
  } else if (!mesh_tree_build(*list, static_cast<uint32_t>(count), box, &err, oc)) {
    throw FloodStop{true};
  }
  return static_cast<std::ptrdiff_t>(off);
}

// ctx's next stamp beyond every stamp the object's context gave out.
void sync_stamps(MeshContext* ctx, const MeshContext* oc) {
  if (oc->visit_stamp > ctx->visit_stamp) ctx->visit_stamp = oc->visit_stamp;
}

// Every triangle of the objects turned to its lowest corner, so that a
// Verify of these objects gives them back as they are, whatever corner the
// reads and flips left first.
void turn_corners(const std::vector<MeshContext*>& made, MeshContext* ctx, int* err) {
  for (MeshContext* oc : made) {
    if (!tree_turn_lowest_corner_first(oc)) *err = 1;
    sync_stamps(ctx, oc);
  }
}

// Faces sorted and written into the object, the work records moved in.
void write_faces(std::ptrdiff_t off, ShellArray* faces, const ShellOutputParams& p, int* err,
                 MeshContext* oc, KnownLists* known = nullptr) {
  sort_faces(faces, p);
  work_start_group();
  if (!faces_write_known(faces, p.textures, err, oc, known)) throw FloodStop{true};
  int32_t* obj = model_buffer + off;
  work_flush_to_model_group(&obj, p.output_mode);
}

// Error summary and kind of the object.
void finish_kind(int32_t* obj, MeshContext* oc, bool gaps_written) {
  const int erroneous = record_errors_summarise(obj, oc);
  entity_set_kind(obj, erroneous > 0 ? 2 : 1);
  if (!gaps_written && get_record_word73(obj)) entity_set_kind(obj, 2);
}

bool g_search_model_for_gaps = false;

// A kept run's objects start their orientations from one walk each.
bool g_fused_orient_start = true;

// The shell's gap set into the object (one of the model's own children).
// A few points of the object's triangles: the centroids of its seed and of
// two more spread over its tree.
std::vector<std::array<float, 3>> sample_points(MeshContext* oc, const ShellRecord& s) {
  std::vector<TopoTriangle*> tris;
  tree_for_each_triangle(oc->tree, oc, [&](TopoTriangle* t) {
    if (t && t->v[0] && t->v[1] && t->v[2]) tris.push_back(t);
    return true;
  });
  std::vector<std::array<float, 3>> out;
  auto add = [&out](const TopoTriangle* t) {
    std::array<float, 3> c{};
    toptri_centroid(t, c.data());
    out.push_back(c);
  };
  if (s.first && s.first->v[0] && s.first->v[1] && s.first->v[2]) add(s.first);
  if (!tris.empty()) {
    add(tris[tris.size() / 2]);
    add(tris.back());
  }
  return out;
}

// Where a point lies against a closed object: 1 inside, 0 outside, -1 not
// told (every ray ambiguous). Rays go in directions off the axes and the
// diagonals, which the flat faces of made models meet at their edges.
int inside_object(const float* p, MeshContext* oj) {
  static const float kDirs[3][3] = {{0.26726124f, 0.53452248f, 0.80178373f},
                                    {-0.61237244f, 0.35355339f, -0.70710678f},
                                    {0.12309149f, -0.86164044f, 0.49236596f}};
  for (const float* d : kDirs) {
    int parity = 0, reliable = 0, err = 0;
    if (!mesh_ray_parity(oj->tree, nullptr, nullptr, p, d, &parity, &reliable, oj->run_state,
                         &err, oj))
      return -1;
    if (reliable) return parity;
  }
  return -1;
}

// Whether object j holds object k: k's box lies within j's, j is closed and
// k's sample points lie inside j (none outside, one at least inside).
bool object_holds(MeshContext* oj, const ShellRecord& j, const ShellRecord& k,
                  const std::vector<std::array<float, 3>>& points) {
  if (j.open_count != 0 || !box_inside(k.box, j.box, 3)) return false;
  bool inside = false;
  for (const std::array<float, 3>& p : points) {
    const int at = inside_object(p.data(), oj);
    if (at == 0) return false;
    inside = inside || at == 1;
  }
  return inside;
}

// 1 for each object that lies inside an odd number of the others.
std::vector<uint8_t> cavity_walls(const std::vector<MeshContext*>& made,
                                  const std::vector<const ShellRecord*>& shells) {
  std::vector<uint8_t> odd(made.size(), 0);
  for (std::size_t k = 0; k < made.size(); ++k) {
    std::vector<std::array<float, 3>> points;
    for (std::size_t j = 0; j < made.size(); ++j) {
      if (j == k || shells[j]->open_count != 0 || !box_inside(shells[k]->box, shells[j]->box, 3))
        continue;
      if (points.empty()) points = sample_points(made[k], *shells[k]);
      if (object_holds(made[j], *shells[j], *shells[k], points)) odd[k] ^= 1;
    }
  }
  return odd;
}

void add_gaps(std::ptrdiff_t off, const ShellRecord& s, const ShellOutputParams& p) {
  int32_t* obj = model_buffer + off;
  if (g_search_model_for_gaps)
    model_add_polygon_set(&obj, s.gaps, s.area, p.output_mode == 4 ? 1 : 0, p.gap_flags);
  else
    model_add_polygon_set_to_model_group(&obj, s.gaps, s.area, p.output_mode == 4 ? 1 : 0,
                                         p.gap_flags);
}

// A face written as one POLYHD of FACE records into the work buffer.
void write_face_records(ShellRecord& f, MeshContext* ctx) {
  int32_t* obj = work_add_mesh_object(nullptr);
  for (TriCell* c = f.tris; c; c = c->next)
    if (c->tri && c->tri->topo) work_add_face(c->tri->topo, nullptr, &obj);
  trilist_free(&f.tris, ctx);
}

}  // namespace

// ---- Output ------------------------------------------------------------------------------

void shells_output_search_every_shell(bool every) { g_search_every_shell = every; }

std::size_t shells_output_parallel_faces_taken() { return g_parallel_faces_taken.load(); }

std::size_t shells_output_parallel_faces_from(std::size_t n) {
  const std::size_t before = g_parallel_faces_from;
  g_parallel_faces_from = n;
  return before;
}

std::size_t shells_output_parallel_enters_from(std::size_t n) {
  const std::size_t before = g_parallel_enters_from;
  g_parallel_enters_from = n;
  return before;
}

std::size_t shells_output_member_seeded() { return g_member_seeded.load(); }

bool shells_output_near_face_areas(bool on) {
  const bool before = g_near_face_areas;
  g_near_face_areas = on;
  return before;
}

std::size_t shells_output_near_areas_settled() { return g_near_areas_settled.load(); }

bool shells_output_unseen_start(bool on) {
  const bool before = g_unseen_start;
  g_unseen_start = on;
  return before;
}

void shells_output_search_model_for_gaps(bool search) { g_search_model_for_gaps = search; }

bool shells_output_fused_orient_start(bool fused) {
  const bool before = g_fused_orient_start;
  g_fused_orient_start = fused;
  return before;
}

bool shells_output_gather_records_in_one_pass(bool one) {
  const bool before = g_gather_in_one_pass;
  g_gather_in_one_pass = one;
  return before;
}

bool shells_output_walk_face_lists(bool walk) {
  const bool before = g_walk_face_lists;
  g_walk_face_lists = walk;
  return before;
}

bool shells_output_walk_closed_outlines(bool walk) {
  const bool before = g_walk_closed_outlines;
  g_walk_closed_outlines = walk;
  return before;
}

int32_t* shells_output_objects(ShellArray* shells, const ShellOutputParams& p, int* err,
                               MeshContext* ctx, std::size_t* index) {
  int local_err = 0;
  if (!err) err = &local_err;
  if (!shells || !ctx) return nullptr;
  begin_output(p, ctx);
  const double total = total_area(shells);
  int open = 0;
  shells_open_count(shells, &open);
  bool gaps = true;
  if (shells->count > 10000 && 2 * static_cast<int64_t>(open) > shells->count &&
      MsgBoxYesNoInRun(gap_question(shells->count, open).c_str(), -1))
    gaps = false;

  std::vector<MeshContext*> made;
  std::vector<const ShellRecord*> made_shells;  // the shell of each object
  std::vector<std::ptrdiff_t> made_at;          // the record of each object
  std::vector<uint8_t> written;                 // whether each object's faces were all written
  std::ptrdiff_t last = -1;
  bool complete = true;
  ShellMembers members;
  try {
    members.build(ctx);
  } catch (const std::bad_alloc&) {
    *err = 1;
    return nullptr;
  }
  // Only the objects add children to the model's root.
  int children = model_buffer ? count_child_records(model_buffer) : 0;
  for (int32_t i = 0; i < shells->count; ++i) {
    ShellRecord& sh = shells->records[i];
    if (!written_shell(sh, total, p)) continue;
    ShellArray faces{};
    TriCell* acc = nullptr;
    MeshContext* oc = nullptr;
    try {
      // The faces' records, face after face as the floods found them, each
      // in its list's order (the last pushed first); the first face's in
      // push order apart when they were pushed at once.
      std::vector<TriRecord*> records;
      std::vector<TriRecord*> first_face;
      KnownLists known;
      flood_shell(
          sh, &faces, false, ctx,
          [&](ShellRecord& f, PushedFace& pushed) {
            if (pushed.records.empty()) {
              for (const TriCell* c = f.tris; c; c = c->next) records.push_back(c->tri);
              return;
            }
            if (records.empty() && first_face.empty())
              first_face = std::move(pushed.records);
            else
              records.insert(records.end(), pushed.records.rbegin(), pushed.records.rend());
            known.add(f.tris, std::move(pushed.cells));
          },
          &members);
      if (records.empty() && first_face.empty()) {
        faces_release(&faces, ctx);
        continue;
      }
      // In the order of their ids, as a list of the faces' copies (the last
      // first) sorts, and on a list of their own in that order.
      // The list's cells are taken from the pool while the records sort.
      std::reverse(records.begin(), records.end());
      if (records.empty())
        records.swap(first_face);
      else
        records.insert(records.end(), first_face.begin(), first_face.end());
      first_face = std::vector<TriRecord*>();
      // The count read before the sort starts: the sort ends by moving a
      // new vector into records.
      const std::size_t to_take = records.size();
      std::vector<TriCell*> cells;
      try {
        tbb::parallel_invoke([&] { sort_records_by_id(records); },
                             [&] { cells = take_cells(to_take); });
      } catch (...) {
        for (TriCell* c : cells) mesh_pool_free(POOL_CELL, c);
        throw;
      }
      const std::size_t count = records.size();
      push_records_into(&acc, cells, records.data(), count, true);
      const std::ptrdiff_t off = make_object(p, 1, made.empty(), index, &acc,
                                             static_cast<int>(records.size()), ctx, &oc,
                                             &children, &records);
      made.push_back(oc);
      made_shells.push_back(&sh);
      made_at.push_back(off);
      written.push_back(0);
      last = off;
      int32_t* obj = model_buffer + off;
      const int patch = shell_records_are_patch(records.data(), records.size(), sh.gaps);
      set_record_word73(obj, patch);
      trilist_free(&acc, ctx);
      if (patch) {
        bool stopped = false;
        const int thin = gaps ? mesh_is_thin_shell(oc, &stopped) : 0;
        if (stopped) throw FloodStop{false};
        set_record_thin_shell_count(obj, thin);
      }
      write_faces(off, &faces, p, err, oc, &known);
      plg_list_free(&sh.outline);
      sh.outline_count = 0;
      // The object's tree holds records of these alone: without an open
      // edge among them the walk finds no polygon.
      if (g_walk_closed_outlines || records_have_open_edge(records))
        outline_build(oc, &sh.outline, &sh.outline_count);
      if (gaps) add_gaps(off, sh, p);
      // What counts and the kind are decided once all objects are made.
      written.back() = 1;
      faces_release(&faces, oc);
    } catch (const FloodStop& s) {
      if (s.memory) *err = 1;
      complete = false;
    } catch (const std::bad_alloc&) {
      *err = 1;
      complete = false;
    }
    trilist_free(&acc, ctx);
    faces_release(&faces, ctx);
    if (oc) sync_stamps(ctx, oc);
    if (!complete) break;
  }

  if (complete && made.size() > 1) {
    const bool rays = orient_shells_rays(shells);
    // The objects may share corners, whose marks the face corners set: one
    // object after another.
    for (MeshContext* oc : made) mesh_mark_face_corners(oc);
    // Each object oriented on its own; without correction that decides
    // which of its triangles face the wrong way, and they stay as they are.
    // An object inside an odd number of others bounds a cavity: it faces
    // into it, away from the material around it.
    const std::vector<uint8_t> cavity =
        rays ? cavity_walls(made, made_shells) : std::vector<uint8_t>(made.size(), 0);
    // The objects hold triangles and records of their own and no link leads
    // from one to another: they are oriented at the same time, without
    // polls (a handled window message could read them meanwhile).
    std::vector<uint8_t> failed(made.size(), 0);
    auto orient = [&](std::size_t k) {
      MeshContext* oc = made[k];
      RepairRunState* rs = oc->run_state;
      if (rs) {
        rs->orient_mode = 0;
        rs->flip_flag = 1;
        rs->normal_flag = 1;
      }
      if (g_fused_orient_start && p.keep_triangles) {
        tree_reset_for_kept_orient(oc);
      } else {
        tree_clear_marks(oc->tree);
        if (p.keep_triangles) tree_clear_flip_parity(oc);
        tree_reset_normals(oc->tree);
      }
      int e = 0;
      orient_shells_with(oc->tree, rays, rs, &e, oc);
      failed[k] = e ? 1 : 0;
      if (cavity[k] && !e) tree_turn_all(oc);
      if (p.keep_triangles) tree_turn_back_turned(oc);
    };
    if (mesh_alloc_countdown_armed()) {
      // Failures injected by count need one order.
      for (std::size_t k = 0; k < made.size(); ++k) orient(k);
    } else {
      using Range = tbb::blocked_range<std::size_t>;
      tbb::parallel_for(Range(0, made.size(), 1), [&](const Range& r) {
        TopoQuietPolls quiet;
        for (std::size_t k = r.begin(); k != r.end(); ++k) orient(k);
      });
      topo_poll_stop_now();
    }
    for (std::size_t k = 0; k < made.size(); ++k) {
      if (failed[k]) *err = 1;
      sync_stamps(ctx, made[k]);
      // What counts and the object's kind follow the marks its orientation left.
      int32_t* obj = model_buffer + made_at[k];
      shell_set_relevance(obj, made_shells[k]);
      finish_kind(obj, made[k], gaps);
    }
  } else {
    // Only the objects written whole, each as its own orientation left it.
    for (std::size_t k = 0; k < made.size(); ++k) {
      if (!written[k]) continue;
      int32_t* obj = model_buffer + made_at[k];
      shell_set_relevance(obj, made_shells[k]);
      finish_kind(obj, made[k], gaps);
    }
  }
  if (complete && made.size() == 1) {
    // One object: its triangles turned as its face corners are marked.
    mesh_mark_face_corners_turned(made[0]);
    sync_stamps(ctx, made[0]);
  } else if (complete) {
    turn_corners(made, ctx, err);
  }
  // A run without correction (a Verify) keeps its results with its objects.
  if (complete && !*err && p.keep_triangles) kept_results_store(made, made_at, made_shells, p, gaps, ctx);
  return last >= 0 ? model_buffer + last : nullptr;
}

int32_t* shells_output_single(ShellArray* shells, const ShellOutputParams& p, int* err,
                              MeshContext* ctx, std::size_t* index) {
  int local_err = 0;
  if (!err) err = &local_err;
  if (!shells || !ctx) return nullptr;
  begin_output(p, ctx);
  const double total = total_area(shells);
  ShellArray faces{};
  TriCell* acc = nullptr;
  int acc_count = 0;
  std::ptrdiff_t off = -1;
  MeshContext* oc = nullptr;
  try {
    for (int32_t i = 0; i < shells->count; ++i) {
      const ShellRecord& sh = shells->records[i];
      if (!sh.first || (!p.keep_triangles && shell_is_negligible(&sh, total))) continue;
      flood_shell(sh, &faces, false, ctx, [&](ShellRecord& f, PushedFace&) {
        int e = 0;
        if (!trilist_copy(f.tris, &acc_count, &acc, &e, ctx)) throw FloodStop{true};
      });
    }
    if (acc) {
      off = make_object(p, shells->count, true, index, &acc, acc_count, ctx, &oc);
      trilist_free(&acc, ctx);
      write_faces(off, &faces, p, err, oc);
      for (int32_t i = 0; i < shells->count; ++i) add_gaps(off, shells->records[i], p);
      int32_t* obj = model_buffer + off;
      if (shells->count > 0) shell_set_relevance(obj, &shells->records[shells->count - 1]);
      finish_kind(obj, oc, true);
      faces_release(&faces, oc);
      mesh_mark_face_corners_turned(oc);
      sync_stamps(ctx, oc);
    }
  } catch (const FloodStop& s) {
    if (s.memory) *err = 1;
  } catch (const std::bad_alloc&) {
    *err = 1;
  }
  trilist_free(&acc, ctx);
  faces_release(&faces, ctx);
  if (oc) sync_stamps(ctx, oc);
  return off >= 0 ? model_buffer + off : nullptr;
}

namespace {

// The two variants without mesh contexts.
int32_t* output_faces(ShellArray* shells, const ShellOutputParams& p, int* err, MeshContext* ctx,
                      std::size_t* index, bool sorted) {
  int local_err = 0;
  if (!err) err = &local_err;
  if (!shells || !ctx) return nullptr;
  begin_output(p, ctx);
  const double total = total_area(shells);
  std::ptrdiff_t last = -1;
  for (int32_t i = 0; i < shells->count; ++i) {
    const ShellRecord& sh = shells->records[i];
    if (!ordinary_shell(sh, total)) continue;
    ShellArray faces{};
    bool stop = false;
    try {
      std::size_t off = 0;
      int32_t* grp = model_add_named_group(p.model_name, p.name_suffix, 1, &off);
      if (!grp) throw FloodStop{true};
      if (last < 0 && index) *index = off;
      last = static_cast<std::ptrdiff_t>(off);
      work_start_group();
      if (sorted) {
        flood_shell(sh, &faces, false, ctx, [](ShellRecord&, PushedFace&) {});
        shells_sort_by_area(&faces);
        for (int32_t k = 0; k < faces.count; ++k) write_face_records(faces.records[k], ctx);
      } else {
        flood_shell(sh, &faces, true, ctx,
                    [&](ShellRecord& f, PushedFace&) { write_face_records(f, ctx); });
      }
      grp = model_buffer + off;
      work_flush_to_group(&grp, p.output_mode);
      add_gaps(static_cast<std::ptrdiff_t>(off), sh, p);
    } catch (const FloodStop& s) {
      if (s.memory) *err = 1;
      stop = true;
    } catch (const std::bad_alloc&) {
      *err = 1;
      stop = true;
    }
    faces_release(&faces, ctx);
    if (stop) break;
  }
  return last >= 0 ? model_buffer + last : nullptr;
}

}  // namespace

int32_t* shells_output_faces(ShellArray* shells, const ShellOutputParams& p, int* err,
                             MeshContext* ctx, std::size_t* index) {
  return output_faces(shells, p, err, ctx, index, false);
}

int32_t* shells_output_faces_sorted(ShellArray* shells, const ShellOutputParams& p, int* err,
                                    MeshContext* ctx, std::size_t* index) {
  return output_faces(shells, p, err, ctx, index, true);
}

// ---- Faces ----------------------------------------------------------------------------

namespace {

// Fresh stamp for the face: its triangles take it as their set; the held set
// is released by the first of its triangles met. Answers the face's texture
// (that of its first textured triangle, -1 for none) and its triangles' box
// widened by the point tolerance.
// The face's part of stamp_face over its triangles in list order: first
// textured triangle, whether one is in the held set, box of the corners.
struct FaceScan {
  std::size_t textured = SIZE_MAX;
  bool held = false;
  float box[6];
};

// The triangle of a face's cell, or null.
TopoTriangle* cell_triangle(const TriCell* c) { return c->tri ? c->tri->topo : nullptr; }

// Big faces are stamped on all cores; the boxes join in list order, so ties
// between equal corners (+0 and -0) go as one walk would take them. *cells
// (cleared first) holds the face's cells in list order when true, for the
// list to be freed from them without another walk.
bool stamp_face_parallel(ShellRecord& f, uint32_t stamp, int32_t* texture, float box[6],
                         std::vector<TriCell*>* cells, KnownLists* known) {
  constexpr std::size_t kMin = 16384;
  cells->clear();
  if (f.tri_count < static_cast<int32_t>(kMin)) return false;
  if (g_state.held_set != 0 && static_cast<uint32_t>(g_state.held_set) == stamp) return false;
  std::size_t with_triangle = 0;
  if (known && !g_walk_face_lists) *cells = known->take(f.tris);
  if (!cells->empty()) {
    using Range = tbb::blocked_range<std::size_t>;
    with_triangle = tbb::parallel_reduce(
        Range(0, cells->size(), 4096), std::size_t{0},
        [&](const Range& r, std::size_t n) {
          for (std::size_t k = r.begin(); k != r.end(); ++k) n += cell_triangle((*cells)[k]) != nullptr;
          return n;
        },
        std::plus<>());
  } else try {
    cells->reserve(static_cast<std::size_t>(f.tri_count));
    for (TriCell* c = f.tris; c; c = c->next) {
      cells->push_back(c);
      with_triangle += cell_triangle(c) != nullptr;
    }
  } catch (const std::bad_alloc&) {
    cells->clear();
    return false;
  }
  if (with_triangle < kMin) {
    cells->clear();
    return false;
  }
  const std::vector<TriCell*>& list = *cells;
  FaceScan none;
  box_init_empty(none.box);
  const FaceScan all = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, list.size(), 4096), none,
      [&](const tbb::blocked_range<std::size_t>& r, FaceScan acc) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
          TopoTriangle* t = cell_triangle(list[k]);
          if (!t) continue;
          if (acc.textured == SIZE_MAX && toptri_tex(t)) acc.textured = k;
          if (in_held_set(t)) acc.held = true;
          toptri_set_set_id(t, static_cast<int32_t>(stamp));
          box_add_toptri(t, acc.box);
        }
        return acc;
      },
      [](FaceScan a, const FaceScan& b) {
        if (a.textured == SIZE_MAX) a.textured = b.textured;
        a.held = a.held || b.held;
        for (int i = 0; i < 3; ++i) {
          if (b.box[i] < a.box[i]) a.box[i] = b.box[i];
          if (b.box[i + 3] > a.box[i + 3]) a.box[i + 3] = b.box[i + 3];
        }
        return a;
      });
  *texture = all.textured == SIZE_MAX ? -1 : toptri_tex(cell_triangle(list[all.textured]))->texture;
  if (all.held) {
    g_state.held_set = 0;
    g_state.held_stamp = stamp;
  }
  std::copy(all.box, all.box + 6, box);
  box_widen(box, point_tolerance);
  return true;
}

// Frees the face's list, from its cells when stamp_face_parallel gathered them.
void free_face_list(ShellRecord& f, std::vector<TriCell*>& cells, MeshContext* ctx) {
  if (cells.empty()) {
    trilist_free(&f.tris, ctx);
    return;
  }
  f.tris = nullptr;
  tricells_free_run(cells.data(), cells.size(), ctx);
  cells.clear();
}

uint32_t stamp_face(ShellRecord& f, int32_t* texture, float box[6], std::vector<TriCell*>* cells,
                    KnownLists* known = nullptr) {
  const uint32_t stamp = next_modification_stamp(nullptr, 1);
  if (stamp_face_parallel(f, stamp, texture, box, cells, known)) return stamp;
  *texture = -1;
  bool found = false;
  box_init_empty(box);
  for (TriCell* c = f.tris; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    if (!found && toptri_tex(t)) {
      *texture = toptri_tex(t)->texture;
      found = true;
    }
    if (in_held_set(t)) {
      g_state.held_set = 0;
      g_state.held_stamp = stamp;
    }
    toptri_set_set_id(t, static_cast<int32_t>(stamp));
    box_add_toptri(t, box);
  }
  box_widen(box, point_tolerance);
  return stamp;
}

const int32_t* texture_template(int32_t texture, const TextureSpaces* ts) {
  const int32_t* g = texture_space_find(texture, ts);
  return g && rec_datalen(g) > 0 ? g + rec_headlen(g) : nullptr;
}

}  // namespace

namespace {

// From this many faces they are written at once, on all cores.
int32_t g_bulk_faces_from = 1024;

// faces_write of many faces while no set is held: each face takes two
// stamps, its set's and then its object's, as one face after another takes
// them; the faces are stamped, and their objects written, on all cores.
void faces_write_bulk(ShellArray* faces, const TextureSpaces* ts, MeshContext* ctx, KnownLists* known) {
  const auto n = static_cast<std::size_t>(faces->count);
  std::vector<uint32_t> object_stamps(n);
  std::vector<const int32_t*> templates(n);
  std::vector<std::array<float, 6>> boxes(n);
  std::vector<uint8_t> done(n, 0);
  std::vector<std::vector<TriCell*>> cells(n);
  std::vector<std::size_t> at;
  at.reserve(n + 1);
  const uint32_t first = next_modification_stamps(static_cast<uint32_t>(2 * n));
  const auto set_stamp = [first](std::size_t k) { return static_cast<uint32_t>(first + 2 * k); };
  // The faces too big for one core each are stamped on all cores first.
  for (std::size_t k = 0; k < n; ++k) {
    ShellRecord& f = faces->records[k];
    int32_t texture = -1;
    if (stamp_face_parallel(f, set_stamp(k), &texture, boxes[k].data(), &cells[k], known)) {
      templates[k] = texture_template(texture, ts);
      done[k] = 1;
    }
  }
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, 256), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      object_stamps[k] = set_stamp(k) + 1;
      if (done[k]) continue;
      ShellRecord& f = faces->records[k];
      int32_t texture = -1;
      bool found = false;
      float* box = boxes[k].data();
      box_init_empty(box);
      for (TriCell* c = f.tris; c; c = c->next) {
        TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
        if (!t) continue;
        if (!found && toptri_tex(t)) {
          texture = toptri_tex(t)->texture;
          found = true;
        }
        toptri_set_set_id(t, static_cast<int32_t>(set_stamp(k)));
        box_add_toptri(t, box);
      }
      box_widen(box, point_tolerance);
      templates[k] = texture_template(texture, ts);
    }
  });
  for (std::size_t k = 0; k < n; ++k) free_face_list(faces->records[k], cells[k], ctx);
  work_add_mesh_objects(templates.data(), object_stamps.data(), n, at);
  tbb::parallel_for(Range(0, n, 1024), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      int32_t* obj = work_buffer + at[k];
      set_record_subtype(obj, ICSURF);
      set_record_word34(obj, static_cast<int32_t>(set_stamp(k)));
      set_record_cached_bbox(obj, boxes[k].data());
    }
  });
}

}  // namespace

int32_t shells_output_bulk_faces_from(int32_t n) {
  const int32_t before = g_bulk_faces_from;
  g_bulk_faces_from = n;
  return before;
}

int32_t shells_output_bulk_faces() { return g_bulk_faces_from; }

int faces_write(ShellArray* faces, const TextureSpaces* ts, int* err, MeshContext* ctx) {
  return faces_write_known(faces, ts, err, ctx, nullptr);
}

namespace {

int faces_write_known(ShellArray* faces, const TextureSpaces* ts, int* err, MeshContext* ctx,
                      KnownLists* known) {
  if (!faces) return 1;
  if (faces->count >= g_bulk_faces_from && g_state.held_set == 0 && model_buffer) {
    try {
      faces_write_bulk(faces, ts, ctx, known);
      return 1;
    } catch (const std::bad_alloc&) {
      if (err) *err = 1;
      return 0;
    }
  }
  work_reserve_mesh_objects(static_cast<std::size_t>(std::max(faces->count, 0)));
  std::vector<TriCell*> cells;
  for (int32_t i = 0; i < faces->count; ++i) {
    ShellRecord& f = faces->records[i];
    int32_t texture = -1;
    float box[6];
    const uint32_t stamp = stamp_face(f, &texture, box, &cells, known);
    free_face_list(f, cells, ctx);
    int32_t* obj = work_add_mesh_object(texture_template(texture, ts));
    if (!obj) {
      if (err) *err = 1;
      return 0;
    }
    set_record_subtype(obj, ICSURF);
    set_record_word34(obj, static_cast<int32_t>(stamp));
    set_record_cached_bbox(obj, box);
  }
  return 1;
}

}  // namespace

int faces_write_after(const int32_t* templ, int32_t** object, ShellArray* faces,
                      const TextureSpaces* ts, MeshContext* ctx) {
  if (!templ || !object || !*object || !model_buffer) return 0;
  if (!faces) return 1;
  const std::ptrdiff_t obj_off = *object - model_buffer;
  std::ptrdiff_t prev_off = -1;
  try {
    std::vector<int32_t> rec(static_cast<std::size_t>(rec_headlen(templ)), 0);
    std::vector<int32_t> space;
    std::vector<TriCell*> cells;
    for (int32_t i = 0; i < faces->count; ++i) {
      ShellRecord& f = faces->records[i];
      int32_t texture = -1;
      float box[6];
      const uint32_t stamp = stamp_face(f, &texture, box, &cells);
      for (TriCell* c = f.tris; c; c = c->next)
        if (c->tri && c->tri->topo && toptri_tex(c->tri->topo)) toptri_tex(c->tri->topo)->texture = texture;
      free_face_list(f, cells, ctx);

      copy_record_header(rec.data(), templ);
      set_record_subtype(rec.data(), ICSURF);
      set_record_word34(rec.data(), static_cast<int32_t>(stamp));
      set_record_word35(rec.data(), texture);
      set_record_cached_bbox(rec.data(), box);
      const int32_t* ts_rec = texture_template(texture, ts);
      std::size_t need = rec.size() + 100;
      if (ts_rec) {
        space.assign(ts_rec, ts_rec + rec_totlen(ts_rec));
        set_record_word35(space.data(), texture);
        need += space.size();
      }
      int32_t* obj = model_buffer + obj_off;
      model_buffer_make_room(need, &obj);
      int32_t* at = prev_off < 0 ? firstinsert(obj, model_buffer, rec.data())
                                 : nextinsert(model_buffer + prev_off, model_buffer, rec.data());
      if (!at) return 0;
      if (ts_rec) {
        at = nextinsert(at, model_buffer, space.data());
        if (!at) return 0;
      }
      prev_off = at - model_buffer;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  *object = model_buffer + obj_off;
  return 1;
}
