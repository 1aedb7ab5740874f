#include "mesh/faces.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/combinable.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/tri_order.h"
#include "mesh/triquery.h"
#include "util/unfilled_vector.h"

namespace {

bool edge_ok(int e) { return e >= 0 && e <= 2; }

// Slot of nb that points back to t, or -1.
int back_slot(const TopoTriangle* t, const TopoTriangle* nb) {
  for (int j = 0; j < 3; ++j)
    if (nb->nb[j] == t) return j;
  return -1;
}

}  // namespace

void toptri_clear_border(TopoTriangle* t, int e) {
  if (!t || !edge_ok(e)) return;
  toptri_clear_bit(t, TRI_BIT_FACE_BORDER_0 + e);
  toptri_clear_bit(t, TRI_BIT_CORNER_START_0 + e);
  toptri_clear_bit(t, TRI_BIT_CORNER_END_0 + e);
}

void toptri_set_border(TopoTriangle* t, int e) {
  if (!t || !edge_ok(e)) return;
  toptri_set_bit(t, TRI_BIT_FACE_BORDER_0 + e);
}

void toptri_mark_borders(TopoTriangle* t, int revisit) {
  if (!t) return;
  if (!revisit) t->mark = 1;
  for (int i = 0; i < 3; ++i) {
    TopoTriangle* n = t->nb[i];
    if (!n || (!revisit && n->mark != 0)) continue;
    const int j = back_slot(t, n);
    if (toptri_set_id(t) == toptri_set_id(n)) {
      toptri_clear_border(t, i);
      toptri_clear_border(n, j);
    } else {
      toptri_set_border(t, i);
      toptri_set_border(n, j);
    }
  }
}

void trilist_mark_borders(TriCell* list, int revisit) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_mark_borders(c->tri->topo, revisit);
}

int toptri_can_cross(const TopoTriangle* t, int e) {
  if (!t || !edge_ok(e)) return 0;
  const TopoTriangle* n = t->nb[e];
  if (!n) return 0;
  const int j = back_slot(t, n);
  if (j < 0) return 0;
  return !toptri_bit(t, TRI_BIT_FACE_BORDER_0 + e) && !toptri_bit(n, TRI_BIT_FACE_BORDER_0 + j);
}

int mesh_mark_corners(TriCell* list, MeshContext* ctx) {
  if (!ctx) return 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (MeshVertex* v : t->v)
      if (v) v->mark = 0;
  }
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (MeshVertex* v : t->v) {
      if (!v || v->mark != 0) continue;
      v->mark = 1;
      TriCell* users = nullptr;
      int err = 0;
      ++ctx->visit_stamp;
      if (!tree_collect_vertex_users(ctx->tree, v, &users, nullptr, &err, ctx)) {
        trilist_free(&users, ctx);
        return 0;
      }
      int count = 0;
      for (TriCell* u = users; u; u = u->next) {
        const TopoTriangle* w = u->tri ? u->tri->topo : nullptr;
        if (!w) continue;
        for (int i = 0; i < 3; ++i) {
          if (w->v[i] != v) continue;
          if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + i)) ++count;
          if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + (i + 2) % 3)) ++count;
        }
      }
      if (count > 0) {
        for (TriCell* u = users; u; u = u->next) {
          TopoTriangle* w = u->tri ? u->tri->topo : nullptr;
          if (!w) continue;
          for (int i = 0; i < 3; ++i) {
            if (w->v[i] != v) continue;
            const int a = (i + 2) % 3;
            if (count > 4) {
              if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + i))
                toptri_set_bit(w, TRI_BIT_CORNER_START_0 + i);
              if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + a))
                toptri_set_bit(w, TRI_BIT_CORNER_END_0 + a);
            } else {
              toptri_clear_bit(w, TRI_BIT_CORNER_START_0 + i);
              toptri_clear_bit(w, TRI_BIT_CORNER_END_0 + a);
            }
          }
        }
      }
      trilist_free(&users, ctx);
    }
  }
  return 1;
}

namespace {

// Border-edge ends at corner i of t (its edges i and i + 2 meet there), once
// for each corner of t at that vertex: what a walk of the vertex's users counts.
int32_t corner_border_ends(const TopoTriangle* t, int i) {
  const int32_t same = (t->v[0] == t->v[i]) + (t->v[1] == t->v[i]) + (t->v[2] == t->v[i]);
  return same * (toptri_bit(t, TRI_BIT_FACE_BORDER_0 + i) +
                 toptri_bit(t, TRI_BIT_FACE_BORDER_0 + (i + 2) % 3));
}

// The corner bits of t from the border-edge count at each of its vertices.
void mark_corner_bits(TopoTriangle* t) {
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* v = t->v[i];
    if (!v || v->mark == 0) continue;
    const int a = (i + 2) % 3;
    if (v->mark > 4) {
      if (toptri_bit(t, TRI_BIT_FACE_BORDER_0 + i)) toptri_set_bit(t, TRI_BIT_CORNER_START_0 + i);
      if (toptri_bit(t, TRI_BIT_FACE_BORDER_0 + a)) toptri_set_bit(t, TRI_BIT_CORNER_END_0 + a);
    } else {
      toptri_clear_bit(t, TRI_BIT_CORNER_START_0 + i);
      toptri_clear_bit(t, TRI_BIT_CORNER_END_0 + a);
    }
  }
}

template <class F>
void each_parallel(const std::vector<TopoTriangle*>& tris, const F& f) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) f(tris[k]);
                    });
}

// The first of mark_corners_all's steps for one triangle: its border-edge
// ends added to its vertices' marks.
void add_corner_ends(TopoTriangle* t) {
  for (int i = 0; i < 3; ++i)
    if (MeshVertex* v = t->v[i])
      if (const int32_t n = corner_border_ends(t, i))
        std::atomic_ref<int32_t>(v->mark).fetch_add(n, std::memory_order_relaxed);
}

// mark_corners_all once the counts are gathered: each triangle sets its own
// bits; the marks end at 1. With turn each triangle is then turned to its
// lowest corner (it reads no mark).
void mark_corners_counted(const std::vector<TopoTriangle*>& tris, bool turn = false) {
  each_parallel(tris, mark_corner_bits);
  each_parallel(tris, [turn](TopoTriangle* t) {
    for (MeshVertex* v : t->v)
      if (v) std::atomic_ref<int32_t>(v->mark).store(1, std::memory_order_relaxed);
    if (turn) toptri_turn_lowest_corner_first(t);
  });
}

// mesh_mark_corners when the list holds every triangle of the tree: the
// counts gather in the vertices' marks (zero before) on all cores, each
// triangle then sets its own bits; the marks end at 1 as there.
void mark_corners_all(const std::vector<TopoTriangle*>& tris) {
  each_parallel(tris, add_corner_ends);
  mark_corners_counted(tris);
}

// From this many triangles the borders are marked on all cores.
constexpr std::size_t kParallelMarks = 16384;

// The links of t as mark_borders_parallel needs them: each leads to
// another triangle of the list (its record stamped `seen`, or `cleared`
// once the marking has passed it) that links back, through one slot alone.
bool links_plain(const TopoTriangle* t, uint32_t seen, uint32_t cleared) {
  for (int i = 0; i < 3; ++i) {
    const TopoTriangle* n = t->nb[i];
    if (!n) continue;
    const int here = (t->nb[0] == n) + (t->nb[1] == n) + (t->nb[2] == n);
    const int back = (n->nb[0] == t) + (n->nb[1] == t) + (n->nb[2] == t);
    if (n == t || here != 1 || back != 1 || !n->rec) return false;
    const uint32_t st = std::atomic_ref<uint32_t>(n->rec->stamp).load(std::memory_order_relaxed);
    if (st != seen && st != cleared) return false;
  }
  return true;
}

// t's own mark, and its border bits: an edge to another face is a border.
void set_own_borders(TopoTriangle* t) {
  t->mark = 1;
  for (int i = 0; i < 3; ++i) {
    const TopoTriangle* n = t->nb[i];
    if (!n) continue;
    if (toptri_set_id(t) == toptri_set_id(n))
      toptri_clear_border(t, i);
    else
      toptri_set_border(t, i);
  }
}

// t's part of the marking: its own mark and border bits, its record stamped
// `cleared` and its border-edge ends counted.
void mark_own_borders(TopoTriangle* t, uint32_t cleared) {
  set_own_borders(t);
  std::atomic_ref<uint32_t>(t->rec->stamp).store(cleared, std::memory_order_relaxed);
  add_corner_ends(t);
}

// The links checked in a pass of their own before the marking (tests).
bool g_border_check_apart = false;
// The triangles turned in a pass of their own after the marking (tests).
bool g_turn_apart = false;

// The status bytes the marking writes (bits 38 to 47).
constexpr int kBorderByte = TRI_BIT_FACE_BORDER_0 / 8;
static_assert(TRI_BIT_CORNER_END_0 + 2 < 8 * (kBorderByte + 2));

// toptri_mark_borders over the list in order (its marks cleared before), on
// all cores, when every link of the list leads to a triangle of the list
// (its record stamped `seen`) that links back through one slot alone: each
// edge then takes one answer from the two set numbers, whichever triangle
// comes first. False (nothing done) otherwise. With `cleared` non-zero (the
// list's triangles are the tree's, each the topology of its own record, and
// their vertices' marks are zero) each record is stamped `cleared` and the
// border-edge ends are counted into the vertices' marks on the way, as
// mark_corners_all's first step counts them.
bool mark_borders_parallel(const std::vector<TopoTriangle*>& tris, uint32_t seen, uint32_t cleared) {
  if (tris.size() < kParallelMarks) return false;
  using Range = tbb::blocked_range<std::size_t>;
  if (!g_border_check_apart && cleared != 0) {
    // The check and the marking in one pass, each triangle's bytes kept
    // first: when a link fails the check, everything goes back as it was
    // (the vertices' marks are zeroed again on that way). Every triangle
    // of the list is its record's own, so each is met once.
    UnfilledVector<std::array<uint8_t, 2>> kept(tris.size());
    const bool plain = tbb::parallel_reduce(
        Range(0, tris.size(), 4096), true,
        [&](const Range& r, bool ok) {
          for (std::size_t k = r.begin(); k != r.end(); ++k) {
            TopoTriangle* t = tris[k];
            ok = links_plain(t, seen, cleared) && ok;
            kept[k] = {t->status[kBorderByte], t->status[kBorderByte + 1]};
            mark_own_borders(t, cleared);
          }
          return ok;
        },
        [](bool a, bool b) { return a && b; });
    if (plain) return true;
    tbb::parallel_for(Range(0, tris.size(), 4096), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        TopoTriangle* t = tris[k];
        t->mark = 0;
        t->status[kBorderByte] = kept[k][0];
        t->status[kBorderByte + 1] = kept[k][1];
        t->rec->stamp = seen;
      }
    });
    return false;
  }
  const bool plain = tbb::parallel_reduce(
      Range(0, tris.size(), 4096), true,
      [&](const Range& r, bool ok) {
        for (std::size_t k = r.begin(); ok && k != r.end(); ++k) {
          ok = links_plain(tris[k], seen, seen);
        }
        return ok;
      },
      [](bool a, bool b) { return a && b; });
  if (!plain) return false;
  // Each triangle writes only its own bits and mark; the counts go to the
  // vertices atomically, and nothing here reads a stamp.
  tbb::parallel_for(Range(0, tris.size(), 4096), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      TopoTriangle* t = tris[k];
      set_own_borders(t);
      if (cleared == 0) continue;
      t->rec->stamp = cleared;
      add_corner_ends(t);
    }
  });
  return true;
}

}  // namespace

bool mesh_face_corners_turned_apart(bool apart) {
  return std::exchange(g_turn_apart, apart);
}

bool mesh_face_borders_checked_apart(bool apart) {
  return std::exchange(g_border_check_apart, apart);
}

namespace {

// mesh_mark_face_corners; with turn *turned tells whether the triangles
// were turned on the way.
int mark_face_corners(MeshContext* ctx, bool turn, bool* turned) {
  if (!ctx || !ctx->tree) return ctx ? 1 : 0;
  ++ctx->visit_stamp;
  // A big tree's marks are cleared by the gathering below.
  const bool big = ctx->tri_count >= kParallelMarks;
  if (!big) tree_clear_marks(ctx->tree);
  uint32_t seen = ++ctx->visit_stamp;
  bool cleared_marks = !big;
  try {
    const std::vector<TreeNode*> leaves = tree_leaves_in_order(ctx->tree);
    std::vector<TopoTriangle*> tris;
    tris.reserve(ctx->tri_count);
    // A big tree's triangles gathered on all cores, in no set order, for the
    // marking on all cores, which needs none. Their vertices' marks are
    // zeroed on the way, as the clearing below zeroes them (nothing reads
    // them before); `own` tells whether every record of the tree has a
    // triangle whose record it is.
    bool marked = false;
    bool counted = false;
    uint32_t cleared = 0;
    if (big) {
      using Range = tbb::blocked_range<std::size_t>;
      tbb::combinable<std::vector<TopoTriangle*>> parts;
      std::atomic<bool> own{true};
      tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& rg) {
        std::vector<TopoTriangle*>& mine = parts.local();
        bool all_own = true;
        for (std::size_t k = rg.begin(); k != rg.end(); ++k)
          for (TriCell* c = leaves[k]->tris; c; c = c->next) {
            if (!c->tri) continue;
            TopoTriangle* t = c->tri->topo;
            if (t) {
              std::atomic_ref<int32_t>(t->mark).store(0, std::memory_order_relaxed);
              for (MeshVertex* v : t->v)
                if (v) std::atomic_ref<int32_t>(v->mark).store(0, std::memory_order_relaxed);
            }
            if (record_stamp_first(c->tri, seen)) {
              if (t) mine.push_back(t);
              all_own = all_own && t && t->rec == c->tri;
            }
          }
        if (!all_own) own.store(false, std::memory_order_relaxed);
      });
      cleared_marks = true;
      parts.combine_each([&](const std::vector<TopoTriangle*>& v) { tris.insert(tris.end(), v.begin(), v.end()); });
      // With every record its triangle's own, the records are stamped and
      // the corners counted while the borders are marked.
      if (own.load()) cleared = seen + 1;
      marked = mark_borders_parallel(tris, seen, cleared);
      counted = marked && cleared != 0;
      if (!marked) {
        tris.clear();
        seen = ++ctx->visit_stamp;
      }
    }
    if (!marked) {
      // The triangles as the whole tree's collection lists them: each record
      // at its first sighting in the walk, the last seen first.
      for (TreeNode* leaf : leaves)
        for (TriCell* c = leaf->tris; c; c = c->next) {
          TriRecord* r = c->tri;
          if (!r || r->stamp == seen) continue;
          r->stamp = seen;
          if (r->topo) tris.push_back(r->topo);
        }
      std::reverse(tris.begin(), tris.end());
      for (TopoTriangle* t : tris) toptri_mark_borders(t, 0);
    }
    if (counted) {
      // Every triangle of the tree is in the list once.
      ctx->visit_stamp = cleared;
      mark_corners_counted(tris, turn);
      *turned = turn;
      return 1;
    }
    // The vertex marks of every triangle of the tree cleared, each record
    // stamped as that walk stamps it.
    cleared = ++ctx->visit_stamp;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves.size(), 16),
                      [&](const tbb::blocked_range<std::size_t>& rg) {
                        for (std::size_t k = rg.begin(); k != rg.end(); ++k)
                          for (TriCell* c = leaves[k]->tris; c; c = c->next) {
                            TriRecord* r = c->tri;
                            if (!r) continue;
                            std::atomic_ref<uint32_t>(r->stamp).store(cleared, std::memory_order_relaxed);
                            if (TopoTriangle* t = r->topo)
                              for (MeshVertex* v : t->v)
                                if (v) std::atomic_ref<int32_t>(v->mark).store(0, std::memory_order_relaxed);
                          }
                      });
    mark_corners_all(tris);
  } catch (const std::bad_alloc&) {
    if (!cleared_marks) tree_clear_marks(ctx->tree);
    return 0;
  }
  return 1;
}

}  // namespace

int mesh_mark_face_corners(MeshContext* ctx) {
  bool turned = false;
  return mark_face_corners(ctx, false, &turned);
}

int mesh_mark_face_corners_turned(MeshContext* ctx) {
  bool turned = false;
  const int ok = mark_face_corners(ctx, !g_turn_apart, &turned);
  if (!turned) tree_turn_lowest_corner_first(ctx);
  return ok;
}

int faces_build(ShellArray* faces, int* err, MeshContext* ctx) {
  return shells_flood_build(0, 1, faces, err, ctx);
}
